// Standard error's own writer: a standard error that takes nothing holds up neither the lines
// said nor the end for longer than the patience. Each case runs in a child process, whose
// standard error it replaces, since the writer is the process's one.

#include "ui/standard_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Makes standard error a one-page pipe that the test has filled; returns its read end.
int StalledStandardError() {
  int fds[2];
  if (pipe(fds) != 0)
    std::_Exit(10);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::string filler(4096, '#');
  if (write(fds[1], filler.data(), filler.size()) != 4096 || dup2(fds[1], 2) != 2)
    std::_Exit(11);
  return fds[0];
}

[[noreturn]] void StalledReaderCase() {
  StalledStandardError();
  if (!ui::StartStandardError("machparam").empty())
    std::_Exit(12);
  auto start = Clock::now();
  for (int i = 0; i < 100; ++i)
    ui::SayOnStandardError("machparam: a note nobody reads");
  if (Clock::now() - start > 1s)
    std::_Exit(13);
  ui::DrainStandardError(Clock::now(), 300ms);
  auto took = Clock::now() - start;
  std::_Exit(took >= 300ms && took < 3s ? 0 : 14);
}

TEST(StandardErrorDeathTest, ALineForAStalledReaderNeitherWaitsNorHoldsUpTheEndPastThePatience) {
  EXPECT_EXIT(StalledReaderCase(), testing::ExitedWithCode(0), "");
}

} // namespace
