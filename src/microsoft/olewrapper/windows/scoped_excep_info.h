#pragma once
// The EXCEPINFO of one Invoke; its strings are freed on every path.

#include "src/microsoft/olewrapper/ole_error.h"
#include "src/microsoft/olewrapper/windows/com_headers.h"

namespace olewrapper {

class ScopedExcepInfo {
 public:
  ScopedExcepInfo();
  ~ScopedExcepInfo() { Reset(); }
  ScopedExcepInfo(const ScopedExcepInfo&) = delete;
  ScopedExcepInfo& operator=(const ScopedExcepInfo&) = delete;

  EXCEPINFO* Receive();
  // Lets the server fill in deferred fields, then copies the information out.
  ExcepInfoError ToError();

 private:
  void Reset();
  EXCEPINFO info_;
};

}  // namespace olewrapper
