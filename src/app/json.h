#pragma once
// Answers keep their record fields in order, so every module uses the ordered form.

#include <nlohmann/json.hpp>

namespace orven {

using Json = nlohmann::ordered_json;

}  // namespace orven
