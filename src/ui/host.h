#pragma once

// What the build's platform folder provides apart from its widgets (ui/widgetset.h), the
// resources stored with the executable (ui/resources.h), the raw standard streams
// (ui/raw_output.h) and the ends that do not wait for the window's thread (ui/ends.h): the
// arguments as typed, the fatal-error box, the box for a command-line answer without a
// stream.

#include <string>
#include <vector>

namespace ui {

// The program's arguments, its name first, as the user typed them, in UTF-8: main's argv on
// Linux; on Windows the system's UTF-16 command line, since main's argv is in the ANSI code
// page, which cannot hold most characters.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The build's own part of a fatal report (ReportFatalError): a message box titled title where
// a program has no console to show the line (Windows); nothing where standard error is seen.
void ShowFatalError(const std::string& title, const std::string& text);
// Shows a command-line answer (error: a refusal) that its standard stream could not take, in a
// message box titled title, where a program may be started without any (a Windows program from
// Explorer or a shortcut). False where nothing else can show it: a Linux program's streams are
// its only voice.
bool ShowAnswerWithoutStream(const std::string& title, const std::string& text, bool error);

} // namespace ui
