#pragma once
// The error value of the plugin: a possibly absent, shared, immutable error
// that carries a text and the causes it wraps, and Result, a value or the
// error that stopped it. They are returned instead of throwing across module
// boundaries.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

class Error;

// One kind of error. Concrete kinds derive from it; `Error` is a handle to one.
class ErrorInfo {
 public:
  virtual ~ErrorInfo() = default;
  virtual std::string Text() const = 0;
  // The "%+v" form (the text with its detail); the plain text unless a kind has more.
  virtual std::string Detail() const { return Text(); }
  // The errors this one wraps, in the order they were wrapped.
  virtual std::vector<Error> Causes() const;
};

// Discarding one is almost always a missed failure, hence [[nodiscard]].
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorInfo> info) : info_(std::move(info)) {}

  explicit operator bool() const { return info_ != nullptr; }
  // The text; "<nil>" for no error, as a printed absent error reads.
  std::string Text() const;
  std::string Detail() const;
  std::vector<Error> Causes() const;
  const ErrorInfo* Info() const { return info_.get(); }

  // The first error of kind T in this error's tree: itself, then its causes
  // depth first, as a handle that can be wrapped. No error when there is none.
  template <class T>
  Error FindError() const {
    if (!info_) return {};
    if (dynamic_cast<const T*>(info_.get()) != nullptr) return *this;
    for (const Error& cause : Causes()) {
      if (Error hit = cause.template FindError<T>()) return hit;
    }
    return {};
  }
  // The same as the kind itself; null when there is none.
  template <class T>
  const T* Find() const {
    return static_cast<const T*>(FindError<T>().info_.get());
  }

  // True when `other` (compared by identity) is this error or one of its causes.
  bool Is(const Error& other) const;

 private:
  std::shared_ptr<const ErrorInfo> info_;
};

// A plain error with a text and no cause.
Error NewError(std::string text);
// An error with a text and the causes it wraps (what Errorf builds for %w).
Error WrapError(std::string text, std::vector<Error> causes);

namespace internal {
// Ends the process with `what`: a result was read as a value while it held an
// error. Reading on would act on a value that was never made.
[[noreturn]] void ResultValueOnError(const Error& error);
// The error a result made from an empty error holds instead.
Error EmptyResultError();
}  // namespace internal

// A value or the error that stopped it being made, never both. Made from a
// value (ok) or from an error; one made from an empty error holds an error of
// its own, as that is a caller's fault that must not pass for success.
// value() on an error ends the process.
template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  template <class U = T,
            std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                 !std::is_same_v<std::remove_cvref_t<U>, Result> &&
                                 !std::is_same_v<std::remove_cvref_t<U>, Error>,
                             int> = 0>
  Result(U&& value) : value_(std::in_place, std::forward<U>(value)) {}  // NOLINT: implicit, as a returned value
  Result(Error error)  // NOLINT: implicit, as a returned error
      : error_(error ? std::move(error) : internal::EmptyResultError()) {}

  bool ok() const { return value_.has_value(); }
  // The error; empty when ok.
  const Error& error() const { return error_; }

  const T& value() const& {
    if (!ok()) internal::ResultValueOnError(error_);
    return *value_;
  }
  T& value() & {
    if (!ok()) internal::ResultValueOnError(error_);
    return *value_;
  }
  T&& value() && {
    if (!ok()) internal::ResultValueOnError(error_);
    return std::move(*value_);
  }
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? *value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return ok() ? std::move(*value_) : static_cast<T>(std::forward<U>(fallback));
  }

  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace base
