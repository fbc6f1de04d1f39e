#pragma once

// Standard error, written by a stream writer (ui/stream_writer.h) of its own: a standard error
// that takes nothing (a pipe nobody reads, a stopped terminal) never holds up the window or
// the program's end, which waits for it only as long as it would for standard output's reader.

#include "ui/stream_writer.h"

#include <chrono>
#include <string>
#include <string_view>

namespace ui {

// Starts the thread that writes the lines (now, or when lines first wait for it), name being
// the program's, which the line about dropped lines begins with. Returns the system's word for
// why it could not, or nothing; until it runs, each line is written at once. Started for when
// it is needed, it is given its thread now by a start for AtStart.
std::string StartStandardError(const std::string& name,
                               StreamWriter::Thread thread = StreamWriter::Thread::AtStart);
// Hands text over as one line. A line that would make the lines waiting exceed a few pages is
// dropped and counted instead; the count is said once the lines before it are written. Once
// standard error has failed, lines go nowhere.
void SayOnStandardError(std::string_view text);
// Waits until every line handed over is written; gives up once its reader has taken nothing
// for the patience since start or since the last byte it took.
void DrainStandardError(std::chrono::steady_clock::time_point start,
                        std::chrono::milliseconds patience);

} // namespace ui
