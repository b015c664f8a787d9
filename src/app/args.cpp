/*
 * Turns the JSON arguments of a command into typed C++ values and throws ArgError with a uniform
 * message when one doesn't fit. Args looks a key up and hands back a Field, which records either
 * the value or the kind of absence; nothing is thrown until the Field is converted. Conversions go
 * through required() first, then check the JSON type. Nested values take the same path through
 * list() and record(). Fields point into the Args they came from, so that Args must outlive them.
 */
#include "app/args.h"

#include <fmt/format.h>

namespace orven {
namespace {

// How the JSON reader names a value it did not expect.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string:
      // dump() keeps the quotes and escapes, so the text abc is shown as "abc".
      return fmt::format("string {}", v.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Never returns: the conversions below end in this throw with no return statement after it.
void Field::invalid(std::string_view reason) const { throw ArgError(invalid_args_text(key_, *command_, reason)); }

// Reads the value, so call it only once required() has shown that there is one.
void Field::wrong_type(std::string_view expected) const {
  invalid(fmt::format("invalid type: {}, expected {}", describe(*value_), expected));
}

const Json& Field::required() const {
  if (value_) return *value_;
  switch (absence_) {
    case Absence::MissingKey:
      invalid(fmt::format("command {} missing required key {}", *command_, name_));
    case Absence::MissingField:
      invalid(fmt::format("missing field `{}`", name_));
    case Absence::BytesPayload:
      break;
  }
  invalid(
      fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", *command_, name_));
}

// Null counts as absent, but a bytes payload throws through required() instead of passing for an
// omitted optional argument.
bool Field::present() const {
  if (absence_ == Absence::BytesPayload) required();
  return value_ && !value_->is_null();
}

std::int64_t Field::signed_value(std::string_view type_name, std::int64_t min, std::int64_t max) const {
  const Json& v = required();
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    auto n = v.get<std::int64_t>();
    if (n < min || n > max) invalid(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return n;
  }
  // The JSON parser stores non-negative integers as unsigned, so ordinary positive numbers arrive
  // here. Comparing before the cast stops a huge value from wrapping negative: with max 127, 200
  // is refused. Only max is tested, which suffices while min is zero or less.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(max))
      invalid(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return static_cast<std::int64_t>(n);
  }
  wrong_type(type_name);
}

std::uint64_t Field::unsigned_value(std::string_view type_name, std::uint64_t max) const {
  const Json& v = required();
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) invalid(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return n;
  }
  // Still an integer but stored as signed, such as -1: reported as a bad value, not a bad type.
  if (v.is_number_integer())
    invalid(fmt::format("invalid value: integer `{}`, expected {}", v.get<std::int64_t>(), type_name));
  wrong_type(type_name);
}

double Field::real() const {
  const Json& v = required();
  // Integers pass too, so 5 becomes 5.0.
  if (!v.is_number()) wrong_type("f64");
  return v.get<double>();
}

std::string Field::text() const {
  const Json& v = required();
  if (!v.is_string()) wrong_type("a string");
  return v.get<std::string>();
}

bool Field::boolean() const {
  const Json& v = required();
  if (!v.is_boolean()) wrong_type("a boolean");
  return v.get<bool>();
}

const Json& Field::json() const { return required(); }

std::vector<std::uint8_t> Field::bytes() const {
  std::vector<std::uint8_t> out;
  for (const Field& item : list()) out.push_back(item.integer<std::uint8_t>());
  return out;
}

std::vector<Field> Field::list() const {
  const Json& v = required();
  if (!v.is_array()) wrong_type("a sequence");
  std::vector<Field> items;
  items.reserve(v.size());
  // Elements keep the list's key and name, so an error names the argument and not the position.
  for (const Json& item : v) items.emplace_back(&item, command_, key_, name_, Absence::MissingField);
  return items;
}

// A record may come as an object or as an array of its fields in order. The exact length check
// keeps the positional reads of RecordReader within the array.
RecordReader Field::record(std::string_view record_name, std::size_t field_count) const {
  const Json& v = required();
  if (v.is_array()) {
    if (v.size() != field_count) {
      invalid(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record_name, field_count));
    }
  } else if (!v.is_object()) {
    wrong_type(fmt::format("struct {}", record_name));
  }
  return RecordReader(v, command_, key_);
}

Field RecordReader::operator[](std::string_view field_name) {
  if (value_.is_array()) {
    // Names play no part in an array: each call takes the next element, so fields must be read
    // once each, in their declared order.
    return Field(&value_.at(next_++), command_, key_, field_name, Field::Absence::MissingField);
  }
  auto it = value_.find(field_name);
  return Field(it == value_.end() ? nullptr : &*it, command_, key_, field_name, Field::Absence::MissingField);
}

Args Args::bytes_payload(std::string command) {
  Args args(std::move(command), Json());
  args.bytes_ = true;
  return args;
}

// A payload that is not an object reports every key as missing.
Field Args::operator[](std::string_view key) const {
  if (bytes_) return Field(nullptr, &command_, key, key, Field::Absence::BytesPayload);
  const Json* value = nullptr;
  if (object_.is_object()) {
    auto it = object_.find(key);
    if (it != object_.end()) value = &*it;
  }
  return Field(value, &command_, key, key, Field::Absence::MissingKey);
}

}  // namespace orven
