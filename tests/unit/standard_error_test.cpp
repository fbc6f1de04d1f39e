// Standard error's own writer: a standard error that takes nothing holds up neither the lines
// said nor the end for longer than the patience. Each case runs in a child process, whose
// standard error it replaces, since the writer is the process's one.

#include "ui/standard_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sstream>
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

// What a reader got after the filler: the lines said that reached it and those it was told
// were dropped; whole is false when anything else is there.
struct Accounted {
  bool whole = true;
  std::size_t lines = 0;
  std::size_t dropped = 0;

  Accounted(const std::string& got, const std::string& line) {
    static const std::regex count(
        "machparam: ([0-9]+) lines? for standard error (?:was|were) dropped");
    std::istringstream rest(got.size() > 4096 ? got.substr(4096) : std::string());
    std::smatch match;
    for (std::string each; whole && std::getline(rest, each);) {
      if (each == line)
        ++lines;
      else if (std::regex_match(each, match, count))
        dropped += std::stoul(match[1]);
      else
        whole = false;
    }
  }
  bool All(std::size_t said) const { return whole && lines + dropped == said; }
};

// A reader that takes everything, late: the lines arrive whole; those beyond what may wait are
// dropped, and every one of them is counted.
[[noreturn]] void DroppedLinesCase() {
  int reader = StalledStandardError();
  if (!ui::StartStandardError("machparam").empty())
    std::_Exit(12);
  const std::string line(99, 'x'); // 100 bytes with its line end
  for (int i = 0; i < 3000; ++i)
    ui::SayOnStandardError(line);
  std::string got;
  char buffer[65536];
  auto start = Clock::now();
  while (!Accounted(got, line).All(3000) && Clock::now() - start < 10s) {
    pollfd readable{reader, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0)
      continue;
    ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  Accounted seen(got, line);
  // Nothing was taken before the reader read: exactly what fits in 64 KiB waited.
  bool counted = got.starts_with(std::string(4096, '#')) && seen.All(3000) &&
                 seen.lines == (std::size_t{64} << 10) / (line.size() + 1);
  std::_Exit(counted ? 0 : 15);
}

TEST(StandardErrorDeathTest, ALineForAStalledReaderNeitherWaitsNorHoldsUpTheEndPastThePatience) {
  EXPECT_EXIT(StalledReaderCase(), testing::ExitedWithCode(0), "");
}

TEST(StandardErrorDeathTest, LinesBeyondWhatMayWaitAreDroppedAndCounted) {
  EXPECT_EXIT(DroppedLinesCase(), testing::ExitedWithCode(0), "");
}

} // namespace
