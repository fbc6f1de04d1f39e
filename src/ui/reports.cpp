#include "ui/reports.h"

#include "ui/host.h"
#include "ui/standard_error.h"

#include <exception>

namespace ui {

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

void ReportWarning(const std::string& title, const std::string& text) {
  SayOnStandardError(title + ": " + text);
}

void ReportFatalError(const std::string& title, const std::string& text) {
  ReportWarning(title, text);
  ShowFatalError(title, text);
}

} // namespace ui
