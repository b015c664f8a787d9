/*
 * Turns the JSON arguments of a call into typed values or a precise refusal. Args looks up a key
 * and hands out a Field, which points at the value or remembers why there is none; record() and
 * list() lead on to nested Fields that carry the same command and top-level key. The typed reads
 * go through required(), and every refusal ends in invalid(), which throws ArgError. Each Field
 * also carries its JSON pointer, so that record() can find keys the body gave twice.
 */
#include "base/args.h"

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
      // dump() adds the quotes and escapes, so the text shows the string as JSON would.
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

// The text names the top-level key even when the bad value sits deep inside a record or list.
void Field::invalid(std::string_view reason) const { throw ArgError(invalid_args_text(key_, *command_, reason)); }

// Reads value_ without a test, so call it only after required() has returned.
void Field::wrong_type(std::string_view expected) const {
  invalid(fmt::format("invalid type: {}, expected {}", describe(*value_), expected));
}

const Json& Field::required() const {
  // A JSON null counts as a value here; the typed read then refuses it as the wrong type.
  if (value_) return *value_;
  // invalid() does not return, so no case runs into the next; only the bytes payload leaves the
  // switch for the text below.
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

bool Field::present() const {
  // required() throws here, since a bytes payload has no value. Without this an optional argument
  // would look merely absent and the command would go on.
  if (absence_ == Absence::BytesPayload) required();
  return value_ && !value_->is_null();
}

bool Field::given() const {
  if (absence_ == Absence::BytesPayload) required();
  return value_ != nullptr;
}

std::int64_t Field::signed_value(std::string_view type_name, std::int64_t min, std::int64_t max) const {
  const Json& v = required();
  // is_number_integer() is true for unsigned numbers as well, so they are excluded here and get
  // their own branch, where values above INT64_MAX can still be compared.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    auto n = v.get<std::int64_t>();
    if (n < min || n > max) invalid(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
    return n;
  }
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    // Checked before the cast, so the cast cannot change the number: for i8 the max is 127, and
    // 200 is refused rather than becoming -56.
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
  if (v.is_number_integer()) {
    // Values built in code are signed even when they are not negative.
    auto n = v.get<std::int64_t>();
    // The sign is tested first: -1 cast to unsigned is 18446744073709551615, which would pass as a
    // u64.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
    invalid(fmt::format("invalid value: integer `{}`, expected {}", n, type_name));
  }
  wrong_type(type_name);
}

double Field::real() const {
  const Json& v = required();
  // Integers are accepted too; beyond 2^53 the double may be rounded.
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

// Reads straight into the byte vector: a photo sent as numbers is millions of
// elements, and a Field per element would cost far more than the bytes.
std::vector<std::uint8_t> Field::bytes() const {
  const Json& v = required();
  if (!v.is_array()) wrong_type("a sequence");
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const Json& item : v) {
    // The usual case, since the parser stores non-negative numbers as unsigned.
    if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) {
      out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    } else {
      // The slow path takes a signed 0 to 255 and refuses the rest with the normal text: 300 gives
      // "invalid value: integer `300`, expected u8".
      out.push_back(Field(&item, command_, key_, name_, Absence::MissingField).integer<std::uint8_t>());
    }
  }
  return out;
}

std::filesystem::path Field::path() const {
  std::string value = text();
  // System calls end a path at the first NUL, so the file opened would differ from the name given.
  if (value.find('\0') != std::string::npos) invalid("path contains a NUL character");
  return std::filesystem::path(std::move(value));
}

std::filesystem::path Field::file_path() const {
  std::filesystem::path value = path();
  require_absolute(value);
  return value;
}

// Takes the path as a parameter, so a command can read it with path() first and demand an absolute
// one later, still blaming this field.
void Field::require_absolute(const std::filesystem::path& value) const {
  if (!value.is_absolute()) invalid(fmt::format("path `{}` is not absolute", value.string()));
}

std::vector<Field> Field::list() const {
  const Json& v = required();
  if (!v.is_array()) wrong_type("a sequence");
  std::vector<Field> items;
  items.reserve(v.size());
  std::size_t index = 0;
  for (const Json& item : v) {
    // Elements extend the pointer by their index: the second element of "/items" sits at
    // "/items/1", which is where a repeated key inside it is looked up.
    items.emplace_back(&item, command_, key_, name_, Absence::MissingField,
                       FieldPlace{place_.repeated, place_.pointer + "/" + std::to_string(index++)});
  }
  return items;
}

RecordReader Field::record(std::string_view record_name, std::size_t field_count, Repeated repeated) const {
  const Json& v = required();
  if (v.is_array()) {
    // Positions have no names, so a short or long array could not be matched to fields. An object
    // is not counted: a missing field shows only when it is read.
    if (v.size() != field_count) {
      invalid(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), record_name, field_count));
    }
  } else if (!v.is_object()) {
    wrong_type(fmt::format("struct {}", record_name));
  } else if (repeated == Repeated::Refuse && place_.repeated) {
    // Looked up by the pointer of the record itself; the entry holds the name of the repeated
    // field.
    if (auto it = place_.repeated->find(place_.pointer); it != place_.repeated->end()) {
      invalid(fmt::format("duplicate field `{}`", it->second));
    }
  }
  return RecordReader(v, command_, key_, place_);
}

Field RecordReader::operator[](std::string_view field_name) {
  if (value_.is_array()) {
    // Each read takes the next position whatever name is asked for, so fields must be read once
    // each and in declaration order. at() throws when more are read than the array holds.
    std::size_t index = next_++;
    return Field(&value_.at(index), command_, key_, field_name, Field::Absence::MissingField,
                 FieldPlace{place_.repeated, place_.pointer + "/" + std::to_string(index)});
  }
  auto it = value_.find(field_name);
  // A missing field yields a Field without a value, so an optional read can answer nothing and a
  // required one names the field. The Field keeps only a view of field_name, which must outlive
  // it.
  return Field(it == value_.end() ? nullptr : &*it, command_, key_, field_name, Field::Absence::MissingField,
               FieldPlace{place_.repeated, place_.pointer + "/" + app::json_pointer_token(field_name)});
}

Args Args::bytes_payload(std::string command) {
  Args args(std::move(command), Json());
  args.bytes_ = true;
  return args;
}

Field Args::operator[](std::string_view key) const {
  // Key and name are the same at the top level; they part only inside records.
  if (bytes_) return Field(nullptr, &command_, key, key, Field::Absence::BytesPayload);
  const Json* value = nullptr;
  // Arguments that are not an object make every key missing, so required reads are refused and
  // optional ones are absent.
  if (object_.is_object()) {
    auto it = object_.find(key);
    if (it != object_.end()) value = &*it;
  }
  // Points into this Args for the command and the repeated keys, so the Args must stay in place
  // while its Fields are in use.
  return Field(value, &command_, key, key, Field::Absence::MissingKey,
               FieldPlace{&repeated_, "/" + app::json_pointer_token(key)});
}

}  // namespace orven
