#pragma once

// The ends of the program that must act whatever the window's thread is doing (waiting for
// standard output's reader at the bound, say); each ends it through ui/program_end.h.

#include <functional>
#include <string>

namespace ends {

// Run first, before any thread starts: a failed write is an error that is said and counted,
// never the end of the process (a reader that has gone, a file-size limit); the signals whose
// default is to end the process are the watcher's once it runs, and until then end it at once,
// except those the process was started with ignored (nohup, a shell's background job), which
// stay ignored.
void Prepare();
// Starts the watcher: each of those signals ends the program at any moment, the records
// waiting written first, then by the signal itself (exit status 1 when a record was lost; a
// signal that dumps core always dumps it). Returns the system's word for why it could not, or
// nothing. Nothing where the platform has no such signals.
std::string StartWatcher();
// From now on, lost() runs on a thread of its own once the peer of connection fd (the
// display's) has gone, also while the window's thread waits.
void WatchConnection(int fd, std::function<void()> lost);

} // namespace ends
