/*
 * Keeps one piece of end work and runs it on each way out of the program, letting its result
 * decide the exit status.
 */
#include "ui/program_end.h"

#include "ui/callback_boundary.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ui {

namespace {

std::function<bool()>& EndWork() {
  static std::function<bool()> work;
  return work;
}

} // namespace

void AtProgramEnd(std::function<bool()> work) {
  EndWork() = std::move(work);
}

int FinishProgram(int status) noexcept {
  // Taken out before it runs, so that an end reached from within the work does not start it again.
  std::function<bool()> work = std::exchange(EndWork(), nullptr);
  bool delivered = true;
  if (work) {
    try {
      delivered = work();
    } catch (...) {
      delivered = false;
    }
  }
  return delivered ? status : 1;
}

void EndProgram(const std::string& title, const std::string& text) noexcept {
  try {
    ReportFatalError(title, text);
  } catch (...) {
    std::fputs("the program ends after a failure\n", stderr);
  }
  std::_Exit(FinishProgram(1));
}

void EndBySignal(int signal) noexcept {
  if (FinishProgram(0) == 0) {
    // With the default action restored, the raised signal ends the process, and the parent sees
    // that signal as the cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  std::_Exit(1);
}

} // namespace ui
