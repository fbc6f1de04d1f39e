// The program's own terminate handler, linked in as an object in place of libstdc++'s: that one
// names the exception's type demangled, and its demangler is some 45 KiB of the program. The
// same message follows, with the type's name as the compiler spells it, then the abort.

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  // A what() that throws ends here a second time: abort without a word.
  static bool entered = false;
  if (!entered) {
    entered = true;
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
      // Pieces, no format: MinGW's printf would link its floating-point formatting as well.
      std::fputs("terminate called after throwing an instance of '", stderr);
      std::fputs(type->name(), stderr);
      std::fputs("'\n", stderr);
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const std::exception& e) {
        std::fputs("  what():  ", stderr);
        std::fputs(e.what(), stderr);
        std::fputs("\n", stderr);
      } catch (...) {
      }
    } else {
      std::fputs("terminate called without an active exception\n", stderr);
    }
  }
  std::abort();
}

} // namespace __gnu_cxx
