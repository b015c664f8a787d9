#pragma once
// Answers keep their record fields in order, so every module uses the ordered form.

#include <nlohmann/json.hpp>

#include <optional>

namespace orven {

using Json = nlohmann::ordered_json;

// The value, or JSON null when there is none.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace orven
