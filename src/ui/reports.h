#pragma once

// The program's reports of a failure: one line on standard error, and for a failure that ends
// it, whatever the platform shows as well.

#include <string>

namespace ui {

// Reports a failure the program survives: "title: text" as one line on standard error.
void ReportWarning(const std::string& title, const std::string& text);
// Reports a failure that ends the program: "title: text" as one line on standard error, then
// shown by the platform (ShowFatalError in ui/host.h).
void ReportFatalError(const std::string& title, const std::string& text);

// The exception being handled, for a report: its message, or that its type is unknown.
std::string CurrentExceptionText();

} // namespace ui
