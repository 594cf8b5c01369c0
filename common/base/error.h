#pragma once
// The error value of the plugin: a possibly absent, shared, immutable error
// that carries a text and the causes it wraps. It is returned beside results
// instead of throwing across module boundaries.

#include <memory>
#include <string>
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

// A value with the error beside it; the value is meaningful only without an error.
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error error;
};

}  // namespace base
