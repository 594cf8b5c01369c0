// A program built with the plugin's stack-protector run time
// (common/pluginUtils/windows/stack_guard.cc), for its Wine test. Modes:
//   guard      prints the guard value of this run in hexadecimal
//   smash <n>  writes <n> bytes into a 16-byte stack buffer, then prints "returned"
//   copy <n>   copies <n> bytes into a 16-byte stack buffer with memcpy (a
//              fortified call), then prints "returned"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" uintptr_t __stack_chk_guard;

namespace {

// Byte by byte, so that only the guard on return can see the overrun.
__attribute__((noinline)) void Smash(size_t n) {
  char buffer[16];
  volatile char* at = buffer;
  for (size_t i = 0; i < n; ++i) at[i] = 'x';
  std::printf("%c\n", buffer[0]);
}

__attribute__((noinline)) void Copy(size_t n) {
  static const char source[256] = {'y'};
  char buffer[16];
  std::memcpy(buffer, source, n);
  std::printf("%c\n", buffer[0]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const size_t n = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  if (mode == "guard") {
    std::printf("%llx\n", static_cast<unsigned long long>(__stack_chk_guard));
  } else if (mode == "smash" && n <= 256) {
    Smash(n);
  } else if (mode == "copy" && n <= 256) {
    Copy(n);
  } else {
    std::fprintf(stderr, "usage: stack_guard_driver guard | smash <n> | copy <n>\n");
    return 2;
  }
  std::printf("returned\n");
  std::fflush(stdout);
  return 0;
}
