#pragma once

// One standard stream, written by a writer thread of its own: whoever hands it lines (the
// window's thread) never waits for the stream's reader, whatever the stream is (pipe,
// terminal, socket, file), until more than the bound waits. What happens then is the stream's
// policy: standard output's records are waited for, standard error's notes are dropped and
// counted. Nothing is lost without a word: the first failed write is said, and Finish says how
// many records did not reach the reader. Every piece written ends at a line's end and is no
// larger than a pipe takes whole, so that a reader the program gives up on holds whole lines.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class StreamWriter {
public:
  static constexpr std::size_t DefaultBound = std::size_t{64} << 20;
  static constexpr std::chrono::milliseconds DefaultPatience{5000};
  using Clock = std::chrono::steady_clock;

  // What happens to a line handed over while more than the bound waits.
  enum class AtBound {
    Wait, // the hand-over waits for the reader, saying so once (standard output's records)
    Drop, // the line is dropped and counted; the count follows in the stream itself once the
          // lines before it are written (standard error's notes)
  };

  // How the writer tells the operator (standard output's; standard error's has nobody to
  // tell): a failure (the first failed write: said on standard error and, on Windows, in a
  // message box) or a note (standard error only). Neither may wait for standard error's
  // reader.
  struct Say {
    std::function<void(const std::string& text)> failure;
    std::function<void(const std::string& text)> note;
  };

  // Unstarted until Start; Open while lines flow; Failed once a write has failed (the lines
  // after it go nowhere, and count); Missing when there is no such stream to deliver to;
  // Stopped once the writer has been given up on or destroyed.
  enum class State { Unstarted, Open, Failed, Missing, Stopped };

  StreamWriter(int fd, AtBound atBound, Say say, std::size_t bound = DefaultBound,
               std::chrono::milliseconds patience = DefaultPatience);
  // A writer still stuck in a write is left to the process's end.
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // When Start makes the writer thread: at once, or only when the first lines wait for it
  // (lines the stream takes at once, on the caller's thread, never need it).
  enum class Thread { AtStart, WhenNeeded };

  // Starts the writer; returns the system's word for why its thread could not be made, or
  // nothing. Without the thread, a Wait writer's records count as not delivered; a Drop writer
  // writes each line at once. A thread made when needed that cannot be made is said through
  // Say::failure (a Wait writer's) at that line. Started for when it is needed, a writer is
  // given its thread at once by Start(Thread::AtStart).
  std::string Start(Thread thread = Thread::AtStart);
  // The name the dropped lines' count begins with.
  void Name(const std::string& name);
  // Hands over lines, each ending in "\n". A Wait writer starts its thread if nobody has.
  // Nothing handed over after Finish has begun is taken (from any thread); it counts.
  void Write(std::string_view lines);
  // Waits until every line handed over is written, the stream has failed, or the reader has
  // taken nothing for the patience since `since`, since the last byte it took, or since lines
  // came to wait for it, whichever is last; then says
  // how many records were not delivered, if any. Returns whether all were. No write of the
  // writer's lands after the count is made.
  bool Finish(Clock::time_point since, std::chrono::milliseconds patience);
  // The same from now, with the writer's own patience.
  bool Finish();
  // Waits until every line handed over is written or the stream has failed.
  void Flush();

  State Now() const;
  // Bytes handed over and not yet written; lines that will not be delivered; lines dropped
  // and not yet said.
  std::size_t Waiting() const;
  std::size_t Undelivered() const;

private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
};

} // namespace ui
