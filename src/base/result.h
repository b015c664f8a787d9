#pragma once
// Expected failures travel as values: a Result holds either the value or the
// one Indonesian message that the page shows unchanged.

#include <string>
#include <utility>
#include <variant>

namespace orven {

struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}    // NOLINT: implicit by design

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Failure failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Failure> v_;
};

using Status = Result<Unit>;
inline Status ok() { return Unit{}; }

}  // namespace orven

// Propagates a failed Result from the enclosing function, else binds its value.
#define ORVEN_CONCAT_INNER(a, b) a##b
#define ORVEN_CONCAT(a, b) ORVEN_CONCAT_INNER(a, b)
#define ORVEN_TRY(decl, expr)                                                                   \
  auto ORVEN_CONCAT(orven_try_, __LINE__) = (expr);                                             \
  if (!ORVEN_CONCAT(orven_try_, __LINE__)) return ORVEN_CONCAT(orven_try_, __LINE__).failure(); \
  decl = std::move(ORVEN_CONCAT(orven_try_, __LINE__)).value()
// Propagates a failed Status from the enclosing function.
#define ORVEN_CHECK(expr)                               \
  do {                                                  \
    auto orven_check_r = (expr);                        \
    if (!orven_check_r) return orven_check_r.failure(); \
  } while (0)
