/*
 * Wraps one POSIX thread-specific key: each thread sees its own pointer, null until that thread
 * sets one, and nothing is freed at thread exit.
 */
#include "common/base/thread_slot.h"

#include <pthread.h>

#include <cstdlib>

namespace base {

ThreadSlot::ThreadSlot() {
  pthread_key_t key;
  // Without a key the slot cannot work at all, so the process ends.
  if (pthread_key_create(&key, nullptr) != 0) std::abort();
  key_ = key;
}

ThreadSlot::~ThreadSlot() { pthread_key_delete(static_cast<pthread_key_t>(key_)); }

void* ThreadSlot::Get() const { return pthread_getspecific(static_cast<pthread_key_t>(key_)); }

void ThreadSlot::Set(void* value) { pthread_setspecific(static_cast<pthread_key_t>(key_), value); }

}  // namespace base
