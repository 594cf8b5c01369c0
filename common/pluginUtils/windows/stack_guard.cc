// The stack protector's run time in the plugin program: the guard value that
// code built with -fstack-protector-strong checks before it returns, and the
// end of the run when a check (or a fortified C library call) finds memory
// overrun. GCC's libssp would seed the guard through advapi32's
// CryptGenRandom, which maps advapi32 and a cryptographic provider into every
// run at start-up; this seed comes from kernel32 alone, from the sources that
// the Visual C++ run time mixes into its /GS cookie: the time, the
// performance counter, the process and thread ids, the tick count, and the
// addresses that ASLR places at random. Linked as an object of the program,
// so that libssp's own definitions are never pulled in (a second definition
// would fail the link).

#include <windows.h>

#include <cstdint>

extern "C" {
// Replaced before main; the run-time libraries are built without the
// protector, so no checked frame is open while it changes.
uintptr_t __stack_chk_guard = 0x2f8a51e0;
[[noreturn]] void __stack_chk_fail();
[[noreturn]] void __chk_fail();
}

namespace {

uint64_t Mix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// Unprotected: its own check would compare the guard it replaces.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t seed = Mix((uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
                      static_cast<uint64_t>(counter.QuadPart));
  seed = Mix(seed ^ (uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId()));
  seed = Mix(seed ^ GetTickCount64());
  seed = Mix(seed ^ reinterpret_cast<uintptr_t>(&now) ^ reinterpret_cast<uintptr_t>(&__stack_chk_guard) << 16);
  // A zero low byte ends a string read or copy that runs into the guard.
  __stack_chk_guard = static_cast<uintptr_t>(seed) & ~uintptr_t{0xff};
}

// The overrun may have reached anything, so nothing of the program runs
// any more: one fixed line on standard error, then the process ends (with
// status 0, as every run does) without unwinding or flushing.
template <size_t N>
[[noreturn]] __attribute__((no_stack_protector)) void Abandon(const char (&line)[N]) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, N - 1, &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);
}

}  // namespace

extern "C" __attribute__((no_stack_protector)) void __stack_chk_fail() {
  Abandon("*** stack smashing detected ***: terminated\n");
}

extern "C" __attribute__((no_stack_protector)) void __chk_fail() {
  Abandon("*** buffer overflow detected ***: terminated\n");
}
