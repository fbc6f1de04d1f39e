#include "ui/callback_boundary.h"

#include "ui/program_end.h"
#include "ui/raw_output.h"
#include "ui/reports.h"
#include "ui/standard_error.h"

#include <atomic>
#include <cstdlib>

namespace ui {

void EndAtCallbackBoundary(const std::string& title) noexcept {
  // The message box runs a message loop of its own: a callback that fails again inside it
  // ends the program at once.
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true)) {
    raw::GiveMemoryForLastWords();
    try {
      ReportFatalError(title, "unexpected error in an event handler: " + CurrentExceptionText());
    } catch (...) {
      SayOnStandardError("unexpected error in an event handler");
    }
  }
  // The windows and the objects behind them are in the middle of a callback: nothing of them
  // is run down, but the state lines still waiting are written.
  std::_Exit(ui::FinishProgram(1));
}

} // namespace ui
