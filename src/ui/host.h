#pragma once

// What the build's platform folder provides apart from its widgets (ui/widgetset.h) and the
// resources stored with the executable (ui/resources.h): the arguments as typed, the
// fatal-error box, the box for a command-line answer without a stream, the raw standard output
// and the program's ends that do not wait for the window's thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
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

// The raw output of one platform.
namespace stdio {
// Each of descriptors 0, 1 and 2 that the process was started without gets /dev/null, so that
// the next file it opens (the display connection, say) cannot become one of them. Run before
// anything else opens a file.
void GuardStandardStreams();
// Whether the process has a standard output at all: a Windows program started from Explorer
// has none, and its records go nowhere, as they do when a write finds none (Written::missing).
bool HasStandardOutput();
struct Written {
  std::size_t bytes = 0;
  std::string error;    // set when the write failed: what the system says
  bool missing = false; // there is no standard output after all: nothing to deliver to
};
// Writes some of data, waiting for the reader; fails with the system's word for why.
Written WriteSome(int fd, std::string_view data);
// Whether a write of at most a pipe's whole write (PIPE_BUF) would go through without waiting
// for the reader; true where that cannot be known.
bool Writable(int fd);
// Called by a writer thread as it starts: it takes no signals, which the end watcher takes.
void BlockSignalsInThisThread();
// After a failed write, takes the bytes of a record cut in the middle back out of a file.
void DropPartialRecord(int fd, std::size_t bytes);
} // namespace stdio

// The ends of the program that must act whatever the window's thread is doing (waiting for
// standard output's reader at the bound, say); each ends it through ui/program_end.h.
namespace ends {
// Run first, before any thread starts: a failed write is an error that is said and counted,
// never the end of the process (a reader that has gone, a file-size limit); the signals that
// ask the program to end are kept from every thread but the watcher.
void Prepare();
// Starts the watcher: SIGTERM, SIGHUP and SIGINT end the program at any moment, the state lines
// written first, then by the signal itself (exit status 1 when a record was lost). Returns the
// system's word for why it could not, or nothing. Nothing where the platform has no such
// signals.
std::string StartWatcher();
// From now on, lost() runs on a thread of its own once the peer of connection fd (the
// display's) has gone, also while the window's thread waits.
void WatchConnection(int fd, std::function<void()> lost);
} // namespace ends
