// The program's own terminate handler, linked in as an object in place of libstdc++'s: that one
// names the exception's type demangled, and its demangler is some 45 KiB of the program. The
// same message follows, with the type's name as the compiler spells it, then the abort.

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

void Say(const char* before, const char* text, const char* after) {
#ifdef _WIN32
  // MinGW's fprintf is a printf of its own, which links its floating-point formatting too.
  std::fputs(before, stderr);
  std::fputs(text, stderr);
  std::fputs(after, stderr);
#else
  // The C library's own, checked (__fprintf_chk) in the fortified build.
  std::fprintf(stderr, "%s%s%s", before, text, after);
#endif
}

} // namespace

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  // A what() that throws ends here a second time: abort without a word.
  static bool entered = false;
  if (!entered) {
    entered = true;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      Say("terminate called after throwing an instance of '", type->name(), "'\n");
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const std::exception& e) {
        Say("  what():  ", e.what(), "\n");
      } catch (...) {
      }
    } else {
      std::fputs("terminate called without an active exception\n", stderr);
    }
  }
  std::abort();
}

} // namespace __gnu_cxx
