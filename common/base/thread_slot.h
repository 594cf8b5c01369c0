#pragma once
// One pointer of each thread's own. On Windows it is a slot of the system's
// thread-local storage: the compiler's thread_local goes through the MinGW
// thread runtime, which background tasks stay clear of (background_task.h).

#include <cstdint>

namespace base {

class ThreadSlot {
 public:
  ThreadSlot();   // null on every thread
  ~ThreadSlot();  // only for slots that no thread uses any more
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;
  void Set(void* value);

 private:
  uintptr_t key_;
};

}  // namespace base
