#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace {

[[noreturn]] void Terminate(const std::exception_ptr& active) {
  try {
    std::rethrow_exception(active);
  } catch (...) {
    std::terminate();
  }
}

// The handler linked in says what the run time's own said, the type's name left as compiled.
TEST(TerminateDeathTest, NamesTheExceptionAndAborts) {
  EXPECT_DEATH(Terminate(std::make_exception_ptr(std::runtime_error("port gone"))),
               "^terminate called after throwing an instance of 'St13runtime_error'\n"
               "  what\\(\\):  port gone\n$");
  EXPECT_DEATH(Terminate(std::make_exception_ptr(42)),
               "^terminate called after throwing an instance of 'i'\n$");
  EXPECT_DEATH(std::terminate(), "^terminate called without an active exception\n$");
}

// A what() that throws ends the program a second time: the handler aborts at once instead.
[[noreturn]] void ThrowAgain() {
  throw std::logic_error("inside what()");
}

struct WhatThrows : std::exception {
  const char* what() const noexcept override { ThrowAgain(); }
};

TEST(TerminateDeathTest, AWhatThatThrowsAbortsWithoutASecondLine) {
  EXPECT_DEATH(Terminate(std::make_exception_ptr(WhatThrows{})),
               "^terminate called after throwing an instance of '[^'\n]*WhatThrows[^'\n]*'\n$");
}

} // namespace
