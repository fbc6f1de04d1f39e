// The program's ends: the end work runs once, first, and its verdict is the exit status,
// whichever end it is. Each case runs in a child process, since the end work and the ender
// are the process's own.

#include "param_name.h"
#include "ui/callback_boundary.h"
#include "ui/program_end.h"
#include "ui/raw_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// Armed, the next allocation fails, as it may when the program runs out of memory.
static std::atomic<bool> failNextAllocation{false};

void* operator new(std::size_t size) {
  void* p = failNextAllocation.exchange(false) ? nullptr : std::malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  return p;
}

// The pair of the operator new above, which takes its memory from malloc; GCC does not see that
// and takes free here for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace std::chrono_literals;

// The end work of a case: it says that it ran, and returns whether nothing was lost.
struct Work {
  std::string name;
  std::function<bool()> work;
  int status; // FinishProgram(0)'s exit status with it
};

void PrintTo(const Work& w, std::ostream* out) {
  *out << w.name;
}

class EndWork : public testing::TestWithParam<Work> {};

[[noreturn]] void Finish(const Work& w, int status) {
  ui::AtProgramEnd(w.work);
  int first = ui::FinishProgram(status);
  // A second end (from inside a message box of the first, say) runs nothing again.
  std::fprintf(stderr, "then %d\n", ui::FinishProgram(status));
  std::_Exit(first);
}

TEST_P(EndWork, DecidesTheStatusOfAReturn) {
  const Work& w = GetParam();
  EXPECT_EXIT(Finish(w, 0), testing::ExitedWithCode(w.status), "^ran\nthen 0\n$");
  // A status already a failure stays one.
  EXPECT_EXIT(Finish(w, 1), testing::ExitedWithCode(1), "^ran\nthen 1\n$");
}

TEST_P(EndWork, RunsBeforeAFatalEnd) {
  const Work& w = GetParam();
  EXPECT_EXIT(
      {
        ui::AtProgramEnd(w.work);
        ui::EndProgram("machparam", "lost the connection to the display :0");
      },
      testing::ExitedWithCode(1), "^machparam: lost the connection to the display :0\nran\n$");
}

bool Ran(bool delivered) {
  std::fputs("ran\n", stderr);
  return delivered;
}

INSTANTIATE_TEST_SUITE_P(Ends, EndWork,
                         testing::Values(Work{"AllDelivered", [] { return Ran(true); }, 0},
                                         Work{"SomethingLost", [] { return Ran(false); }, 1},
                                         Work{"AFailureInTheWork",
                                              []() -> bool {
                                                Ran(true);
                                                throw std::runtime_error("the writer is gone");
                                              },
                                              1}),
                         ByName());

TEST(EndWorkDeathTest, NoneSetLeavesTheStatusAsItIs) {
  EXPECT_EXIT(std::_Exit(ui::FinishProgram(3)), testing::ExitedWithCode(3), "^$");
  EXPECT_EXIT(ui::EndProgram("machparam", "failed"), testing::ExitedWithCode(1),
              "^machparam: failed\n$");
}

// Two ends at once (a signal while the close box ends the program): the first goes on to its
// own status; the second waits for the process to end under it, whichever end it is.
struct Second {
  std::string name;
  std::function<void()> end;
};

void PrintTo(const Second& s, std::ostream* out) {
  *out << s.name;
}

class SecondEnd : public testing::TestWithParam<Second> {};

TEST_P(SecondEnd, WaitsForTheFirst) {
  const Second& second = GetParam();
  EXPECT_EXIT(
      {
        std::atomic<bool> begun = false;
        std::thread other([&] {
          while (!begun)
            std::this_thread::sleep_for(1ms);
          second.end();
        });
        other.detach();
        ui::AtProgramEnd([&] {
          begun = true;
          // The second end has long begun by the time the work is done.
          std::this_thread::sleep_for(200ms);
          std::fputs("ran\n", stderr);
          return true;
        });
        std::_Exit(ui::FinishProgram(0));
      },
      testing::ExitedWithCode(0), "^ran\n$");
}

// A fatal end whose report cannot be made (no memory for its line) still ends with a line of
// its own and status 1, from a fatal end and from a callback's failure alike.
TEST(EndDeathTest, AReportWithoutMemoryStillEndsWithALine) {
  EXPECT_EXIT(
      {
        std::string title("machparam");
        std::string text("lost the connection to the display :0");
        failNextAllocation = true;
        ui::EndProgram(title, text);
      },
      testing::ExitedWithCode(1), "^the program ends after a failure\n$");
  EXPECT_EXIT(
      {
        try {
          throw std::runtime_error("boom");
        } catch (...) {
          failNextAllocation = true;
          ui::EndAtCallbackBoundary("machparam");
        }
      },
      testing::ExitedWithCode(1), "^unexpected error in an event handler\n$");
}

// The address space used up to its limit: no page can be mapped, and malloc has nothing left.
void UseUpTheAddressSpace() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  ASSERT_GT(pages, 0);
  rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{used + (rlim_t{1} << 20), used + (rlim_t{1} << 20)};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  while (mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
  }
  // Each size down to the smallest, so that no free piece is left that a short line fits in;
  // chained, so that the compiler keeps every allocation.
  static void* taken = nullptr;
  for (std::size_t size = std::size_t{1} << 20; size >= sizeof(void*); size /= 2)
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = taken;
      taken = block;
    }
}

// With the address space used up, a fatal end still says its own line in full: the address
// space kept back at the start is given back as the end begins.
TEST(EndDeathTest, AnEndWithTheAddressSpaceUsedUpSaysItsLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator ends the process when it runs out";
#endif
  EXPECT_EXIT(
      {
        std::string title("machparam");
        std::string text("lost the connection to the display :0 (Cannot allocate memory)");
        raw::KeepMemoryForLastWords();
        UseUpTheAddressSpace();
        ui::EndProgram(title, text);
      },
      testing::ExitedWithCode(1),
      "^machparam: lost the connection to the display :0 \\(Cannot allocate memory\\)\n$");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SecondEnd,
    testing::Values(Second{"AReturn", [] { std::_Exit(ui::FinishProgram(7)); }},
                    Second{"AFatalEnd", [] { ui::EndProgram("machparam", "failed"); }}),
    ByName());

} // namespace
