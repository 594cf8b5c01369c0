#pragma once
// Initialises COM for the calling thread for the life of the holder and
// uninitialises it on destruction, but only when the initialisation succeeded.

#include "common/base/error.h"
#include "src/microsoft/olewrapper/automation.h"

namespace olewrapper {

class ScopedOleInit {
 public:
  explicit ScopedOleInit(Automation& automation) : automation_(&automation), error_(automation.Initialize()) {}
  ~ScopedOleInit() {
    if (!error_ && automation_ != nullptr) automation_->Uninitialize();
  }
  ScopedOleInit(ScopedOleInit&& other) noexcept : automation_(other.automation_), error_(other.error_) {
    other.automation_ = nullptr;
  }
  ScopedOleInit& operator=(ScopedOleInit&&) = delete;
  ScopedOleInit(const ScopedOleInit&) = delete;
  ScopedOleInit& operator=(const ScopedOleInit&) = delete;

  bool Succeeded() const { return !error_; }
  const base::Error& error() const { return error_; }

 private:
  Automation* automation_;
  base::Error error_;
};

}  // namespace olewrapper
