/*
 * A thread-local pointer slot over one TLS index, held for the object's life.
 */
#include "common/base/thread_slot.h"

#include <windows.h>

#include <cstdlib>

namespace base {

ThreadSlot::ThreadSlot() {
  const DWORD index = TlsAlloc();
  // Having no slot left cannot be recovered from here, so the process ends.
  if (index == TLS_OUT_OF_INDEXES) std::abort();
  key_ = index;
}

ThreadSlot::~ThreadSlot() { TlsFree(static_cast<DWORD>(key_)); }

void* ThreadSlot::Get() const { return TlsGetValue(static_cast<DWORD>(key_)); }

void ThreadSlot::Set(void* value) { TlsSetValue(static_cast<DWORD>(key_), value); }

}  // namespace base
