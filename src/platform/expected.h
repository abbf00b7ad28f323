/*
 * Provides one type that carries either a result or an error, under the same two names with either
 * standard library. Where the library has it, the names are aliases; otherwise a variant holds the
 * value or the error, and the void form keeps an error beside a flag. A function returns its value
 * directly or wraps the error in unexpected, and the caller tests the object before reading either
 * side.
 */
#pragma once
// kv::expected / kv::unexpected: std::expected where the standard library offers it.
// clang 14 (used for the fuzz builds) cannot instantiate libstdc++ 12's <expected>, so it
// gets the small stand-in below, which covers what the code base uses.
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
namespace kv {
template <class T, class E>
using expected = std::expected<T, E>;
template <class E>
using unexpected = std::unexpected<E>;
}  // namespace kv
#else
#include <type_traits>
#include <utility>
#include <variant>

namespace kv {

// The wrapper marks a failure even when value and error share a type: for expected<std::string,
// std::string> a bare string is the value and a wrapped one the error.
template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : error_(std::move(e)) {}
  const E& error() const& { return error_; }
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};
// Lets callers write kv::unexpected(message) without naming E.
template <class E>
unexpected(E) -> unexpected<E>;

// Index 0 is the value and index 1 the error. Access goes by index, not by type, so T and E may be
// the same.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // The constraint removes this constructor for arguments T cannot be built from; otherwise it
  // could capture an unexpected, or a non-const expected that is being copied.
  template <class U = T>
  requires std::is_constructible_v<T, U&&> expected(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // std::get throws std::bad_variant_access when the other side is held; the dereference operators
  // and error() behave the same way.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

// A variant cannot hold void, so success is the flag alone. E must be default-constructible, and
// error() returns that default value on success.
template <class E>
class expected<void, E> {
 public:
  expected() = default;
  template <class G>
  expected(const unexpected<G>& u) : error_(u.error()), ok_(false) {}
  template <class G>
  expected(unexpected<G>&& u) : error_(std::move(u).error()), ok_(false) {}
  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  void value() const {}
  const E& error() const& { return error_; }
  E& error() & { return error_; }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace kv
#endif
