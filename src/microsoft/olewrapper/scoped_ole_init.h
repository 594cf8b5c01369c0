#pragma once
// Initialises COM for the calling thread for the life of the holder and
// uninitialises it on destruction, but only when the initialisation succeeded.

#include "common/base/error.h"
#include "src/microsoft/olewrapper/ole.h"

namespace olewrapper {

class ScopedOleInit {
 public:
  explicit ScopedOleInit(Ole& ole) : ole_(&ole), error_(ole.CoInitializeEx()) {}
  ~ScopedOleInit() {
    if (!error_ && ole_ != nullptr) ole_->CoUninitialize();
  }
  ScopedOleInit(ScopedOleInit&& other) noexcept : ole_(other.ole_), error_(other.error_) {
    other.ole_ = nullptr;
  }
  ScopedOleInit& operator=(ScopedOleInit&&) = delete;
  ScopedOleInit(const ScopedOleInit&) = delete;
  ScopedOleInit& operator=(const ScopedOleInit&) = delete;

  bool Succeeded() const { return !error_; }
  const base::Error& error() const { return error_; }

 private:
  Ole* ole_;
  base::Error error_;
};

}  // namespace olewrapper
