#include "ui/program_end.h"

#include "ui/raw_output.h"
#include "ui/reports.h"
#include "ui/standard_error.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

namespace ui {

namespace {

std::function<bool()>& EndWork() {
  static std::function<bool()> work;
  return work;
}

// The first thread to begin an end goes on (and so does that thread when it begins one again,
// from inside a message box, say); any other waits for the process to end under it.
void BeginEnd() {
  static std::atomic<std::thread::id> ender{};
  std::thread::id none{};
  std::thread::id self = std::this_thread::get_id();
  if (ender.compare_exchange_strong(none, self) || none == self) {
    raw::GiveMemoryForLastWords();
    return;
  }
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}

int RunEndWork(int status) noexcept {
  auto start = std::chrono::steady_clock::now();
  std::function<bool()> work = std::exchange(EndWork(), nullptr);
  bool delivered = true;
  if (work) {
    try {
      delivered = work();
    } catch (...) {
      delivered = false;
    }
  }
  DrainStandardError(start, EndPatience);
  return delivered ? status : 1;
}

} // namespace

void AtProgramEnd(std::function<bool()> work) {
  EndWork() = std::move(work);
}

int FinishProgram(int status) noexcept {
  BeginEnd();
  return RunEndWork(status);
}

void EndProgram(const std::string& title, const std::string& text) noexcept {
  BeginEnd();
  try {
    ReportFatalError(title, text);
  } catch (...) {
    SayOnStandardError("the program ends after a failure");
  }
  std::_Exit(RunEndWork(1));
}

} // namespace ui
