#pragma once
// Decoding of a command's named arguments. Each argument is read from the key
// that equals its name exactly (case included); keys a command does not read
// are ignored; an optional argument is absent when its key is missing or null.
// A failed read throws ArgError carrying the full invalid-arguments text,
// which the dispatcher answers before the command's work has started. So a
// command reads all of its arguments first, in the order of its parameters:
//
//   std::int64_t actor_id = args.i64("actorId");
//   std::string path = args.text("path");
//   auto month = args.opt_text("month");
//
// A record argument comes as an object of its fields or as an array of the
// field values in declaration order; read its fields in that order:
//
//   auto r = args["data"].record("SetupInput", 3);
//   input.nama_toko = r["nama_toko"].text();
//   input.alamat = r["alamat"].opt_text();
//   input.telepon = r["telepon"].text();
//
// A record that must not carry a field twice asks for it when it is read:
//
//   auto r = args["data"].record("ProdukInput", 17, Repeated::Refuse);

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_body.h"

namespace orven {

class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RecordReader;

// Whether a record refuses a field given twice (the last one wins otherwise).
enum class Repeated { Allow, Refuse };

using app::RepeatedKeys;

// Where a value sits in the call: its JSON pointer and the keys the body
// repeated, shared by every Field of one Args.
struct FieldPlace {
  const RepeatedKeys* repeated = nullptr;
  std::string pointer;
};

// One argument, a field of a record argument or an element of a list
// argument, with typed reads. Valid while the Args it came from lives.
class Field {
 public:
  enum class Absence { MissingKey, MissingField, BytesPayload };

  Field(const Json* value, const std::string* command, std::string_view key, std::string_view name, Absence absence,
        FieldPlace place = {})
      : value_(value), command_(command), key_(key), name_(name), absence_(absence), place_(std::move(place)) {}

  // There and not null.
  bool present() const;
  // There, null included: for a field whose null is refused while its
  // absence takes a default.
  bool given() const;

  std::int64_t i64() const { return integer<std::int64_t>(); }
  double real() const;
  std::string text() const;
  bool boolean() const;
  // Any JSON value, as sent.
  const Json& json() const;
  // Byte data: an array of numbers 0 to 255.
  std::vector<std::uint8_t> bytes() const;
  // A file or folder path; a value holding U+0000 is refused.
  std::filesystem::path path() const;
  // A path that must name a file on its own: also refused when not absolute.
  std::filesystem::path file_path() const;
  // Refuses, as file_path does, a path read from this field that is not absolute.
  void require_absolute(const std::filesystem::path& value) const;
  // A record: an object of its fields, or an array of exactly field_count values.
  RecordReader record(std::string_view record_name, std::size_t field_count, Repeated repeated = Repeated::Allow) const;
  // A list: each element as a Field.
  std::vector<Field> list() const;

  template <std::integral T>
  T integer() const;

  std::optional<std::int64_t> opt_i64() const { return present() ? std::optional(i64()) : std::nullopt; }
  template <std::integral T>
  std::optional<T> opt_integer() const {
    return present() ? std::optional(integer<T>()) : std::nullopt;
  }
  std::optional<double> opt_real() const { return present() ? std::optional(real()) : std::nullopt; }
  std::optional<std::string> opt_text() const { return present() ? std::optional(text()) : std::nullopt; }
  std::optional<bool> opt_boolean() const { return present() ? std::optional(boolean()) : std::nullopt; }
  std::optional<std::filesystem::path> opt_path() const { return present() ? std::optional(path()) : std::nullopt; }
  std::optional<std::filesystem::path> opt_file_path() const {
    return present() ? std::optional(file_path()) : std::nullopt;
  }

  // Rejects the call with the invalid-arguments text and this reason.
  [[noreturn]] void invalid(std::string_view reason) const;

 private:
  // The value when there is one (null included); throws the missing reason otherwise.
  const Json& required() const;
  [[noreturn]] void wrong_type(std::string_view expected) const;
  std::int64_t signed_value(std::string_view type_name, std::int64_t min, std::int64_t max) const;
  std::uint64_t unsigned_value(std::string_view type_name, std::uint64_t max) const;

  const Json* value_;
  const std::string* command_;
  std::string_view key_;   // the top-level key, named in the rejection
  std::string_view name_;  // the key or field this value was read from
  Absence absence_;
  FieldPlace place_;
};

class RecordReader {
 public:
  RecordReader(const Json& value, const std::string* command, std::string_view key, FieldPlace place = {})
      : value_(value), command_(command), key_(key), place_(std::move(place)) {}
  // The next field: by name from an object, by position from an array.
  Field operator[](std::string_view field_name);

 private:
  const Json& value_;
  const std::string* command_;
  std::string_view key_;
  FieldPlace place_;
  std::size_t next_ = 0;
};

class Args {
 public:
  Args(std::string command, Json object, RepeatedKeys repeated = {})
      : command_(std::move(command)), object_(std::move(object)), repeated_(std::move(repeated)) {}
  // A call whose body was raw bytes rather than an object of named arguments:
  // every read is refused.
  static Args bytes_payload(std::string command);

  Field operator[](std::string_view key) const;

  std::int64_t i64(std::string_view key) const { return (*this)[key].i64(); }
  std::string text(std::string_view key) const { return (*this)[key].text(); }
  bool boolean(std::string_view key) const { return (*this)[key].boolean(); }
  double real(std::string_view key) const { return (*this)[key].real(); }
  std::optional<std::int64_t> opt_i64(std::string_view key) const { return (*this)[key].opt_i64(); }
  std::optional<std::string> opt_text(std::string_view key) const { return (*this)[key].opt_text(); }
  std::optional<bool> opt_boolean(std::string_view key) const { return (*this)[key].opt_boolean(); }
  std::optional<double> opt_real(std::string_view key) const { return (*this)[key].opt_real(); }
  std::filesystem::path path(std::string_view key) const { return (*this)[key].path(); }
  std::filesystem::path file_path(std::string_view key) const { return (*this)[key].file_path(); }
  std::optional<std::filesystem::path> opt_path(std::string_view key) const { return (*this)[key].opt_path(); }

  const std::string& command() const { return command_; }
  // The arguments object as sent (null for a bytes payload).
  const Json& object() const { return object_; }

 private:
  std::string command_;
  Json object_;
  RepeatedKeys repeated_;
  bool bytes_ = false;
};

// The invalid-arguments text: "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// ---- implementation of the integer reads ----

template <std::integral T>
constexpr std::string_view integer_type_name() {
  if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 1)
    return "i8";
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 2)
    return "i16";
  else if constexpr (std::is_signed_v<T> && sizeof(T) == 4)
    return "i32";
  else if constexpr (std::is_signed_v<T>)
    return "i64";
  else if constexpr (sizeof(T) == 1)
    return "u8";
  else if constexpr (sizeof(T) == 2)
    return "u16";
  else if constexpr (sizeof(T) == 4)
    return "u32";
  else
    return "u64";
}

template <std::integral T>
T Field::integer() const {
  static_assert(!std::is_same_v<T, bool>, "read a flag with boolean()");
  if constexpr (std::is_signed_v<T>) {
    return static_cast<T>(
        signed_value(integer_type_name<T>(), std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
  } else {
    return static_cast<T>(unsigned_value(integer_type_name<T>(), std::numeric_limits<T>::max()));
  }
}

}  // namespace orven
