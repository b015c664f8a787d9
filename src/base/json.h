#pragma once
// Answers keep their record fields in order, so every module uses the ordered form.

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace orven {

using Json = nlohmann::ordered_json;

// The value, or JSON null when there is none.
template <class T>
Json json_or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A record's fields in the order added. An object grown by the library
// copies every member it holds, whole (its keys are const, so its members
// cannot move): the braced form Json{{"a", x}, {"b", y}} grows as it adds, so
// a list placed before its last field is copied over and over (the FIFO
// report's 300,000 rows took seconds), and it builds each field as a
// two-element array first. A record grows by moving its values over. Its keys
// are its own fixed names, so none is looked up.
class JsonRecord {
 public:
  template <class T>
  JsonRecord& add(const char* key, T&& value) {
    Json::object_t& fields = value_.get_ref<Json::object_t&>();
    if (fields.size() == fields.capacity()) grow(fields);
    fields.emplace_back(key, std::forward<T>(value));
    return *this;
  }

  Json take() { return std::move(value_); }

 private:
  static void grow(Json::object_t& fields) {
    Json::object_t larger;
    larger.reserve(fields.empty() ? 8 : 2 * fields.size());
    for (auto& [key, value] : fields) larger.emplace_back(key, std::move(value));
    fields.swap(larger);
  }

  Json value_ = Json::object();
};

}  // namespace orven
