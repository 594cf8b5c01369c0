/*
 * Returns the calling thread's stack, at most 64 frames, one symbol line per frame, each preceded
 * by a newline.
 */
#include "src/handler/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace handler {

std::string CurrentStackTrace() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += '\n';
    out += symbols != nullptr ? symbols[i] : "?";
  }
  std::free(symbols);
  return out;
}

}  // namespace handler
