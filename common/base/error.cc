/*
 * Implements the error handle and the one concrete kind that holds a text and its causes. Every
 * error that NewError or WrapError makes is a TextError behind a shared pointer. An empty handle
 * answers "<nil>" and has no causes.
 */
#include "common/base/error.h"

#include <cstdio>
#include <cstdlib>

namespace base {
namespace {

class TextError final : public ErrorInfo {
 public:
  TextError(std::string text, std::vector<Error> causes)
      : text_(std::move(text)), causes_(std::move(causes)) {}
  std::string Text() const override { return text_; }
  std::vector<Error> Causes() const override { return causes_; }

 private:
  std::string text_;
  std::vector<Error> causes_;
};

}  // namespace

std::vector<Error> ErrorInfo::Causes() const { return {}; }

std::string Error::Text() const { return info_ ? info_->Text() : "<nil>"; }
std::string Error::Detail() const { return info_ ? info_->Detail() : "<nil>"; }
std::vector<Error> Error::Causes() const { return info_ ? info_->Causes() : std::vector<Error>{}; }

bool Error::Is(const Error& other) const {
  // Identity is the shared pointer, so two errors with equal text still differ, and an empty error
  // matches nothing, itself included. Causes are searched depth first.
  if (!info_ || !other.info_) return false;
  if (info_ == other.info_) return true;
  for (const Error& cause : Causes()) {
    if (cause.Is(other)) return true;
  }
  return false;
}

Error NewError(std::string text) { return WrapError(std::move(text), {}); }

Error WrapError(std::string text, std::vector<Error> causes) {
  return Error(std::make_shared<TextError>(std::move(text), std::move(causes)));
}

namespace internal {

void ResultValueOnError(const Error& error) {
  std::fprintf(stderr, "value() of a result that holds an error: %s\n", error.Text().c_str());
  // The flush comes before abort so the message still reaches stderr.
  std::fflush(stderr);
  std::abort();
}

Error EmptyResultError() { return NewError("internal error: a result was made from an empty error"); }

}  // namespace internal

}  // namespace base
