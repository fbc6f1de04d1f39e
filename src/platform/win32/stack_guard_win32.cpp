// The stack protector's guard and its failure, in place of libssp's: libssp draws the guard
// from CryptGenRandom, which brings advapi32, rsaenh, crypt32 and bcrypt into every start. The
// guard is mixed from what differs between processes and between starts, as the Windows C run
// time's own security cookie is.

#include <windows.h>

#include <cstdint>

extern "C" {

std::uintptr_t __stack_chk_guard = 0x2B992DDFA232ULL; // until the constructor below

[[noreturn]] void __stack_chk_fail() {
  // Nothing of the process can be trusted any more: it ends at once, as /GS ends it.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
  __builtin_unreachable();
}
}

namespace {

// Runs before any other initialiser: no function it could return into checks the guard yet.
[[gnu::constructor(101), gnu::no_stack_protector]] void ChooseStackGuard() {
  FILETIME time{};
  GetSystemTimeAsFileTime(&time);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uintptr_t here = reinterpret_cast<std::uintptr_t>(&time);
  std::uintptr_t guard =
      (static_cast<std::uintptr_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) ^
      static_cast<std::uintptr_t>(counter.QuadPart) << 16 ^
      static_cast<std::uintptr_t>(counter.QuadPart) ^
      static_cast<std::uintptr_t>(GetCurrentProcessId()) << 40 ^
      static_cast<std::uintptr_t>(GetCurrentThreadId()) << 20 ^ GetTickCount64() ^ here ^
      here << 29;
  __stack_chk_guard = guard ? guard : 0x2B992DDFA232ULL;
}

} // namespace
