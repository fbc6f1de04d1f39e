#pragma once

// Standard output for the state lines. The window's thread only hands each record over; a
// writer thread of its own writes them in order, so that the window never waits on its reader,
// whatever the output is (pipe, terminal, socket, file), until more than `bound` bytes wait.
// A record that cannot be delivered is never lost without a word: the first failed write is
// said, and Finish says how many records did not reach the reader. Every write ends at a
// record boundary, so that a reader the program gives up on holds whole lines.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class LineOutput {
public:
  static constexpr std::size_t DefaultBound = std::size_t{64} << 20;
  static constexpr std::chrono::milliseconds DefaultPatience{5000};

  // How the output tells the operator: a failure (the first failed write: said on standard
  // error and, on Windows, in a message box) or a note (standard error only). Neither may wait
  // for standard error's reader.
  struct Say {
    std::function<void(const std::string& text)> failure;
    std::function<void(const std::string& text)> note;
  };

  // What the writer is doing. Unstarted until Start; Idle and Writing while records flow;
  // Failing while the failed write is said, then Failed; Discarding when there is no standard
  // output to deliver to; Stopped once the output has been given up on or destroyed: a write
  // still under way is then left to the process's end and counts for nothing.
  enum class State { Unstarted, Idle, Writing, Failing, Failed, Discarding, Stopped };

  LineOutput(int fd, Say say, std::size_t bound = DefaultBound,
             std::chrono::milliseconds patience = DefaultPatience);
  // A writer still stuck in a write is left to the process's end.
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Starts the writer thread; returns the system's word for why it could not (and from then on
  // every record counts as not delivered), or nothing. Write starts it if nobody has.
  std::string Start();
  // Hands over records, each a line ending in "\n". Waits only while more than the bound waits,
  // saying so once when it starts to, and not after Finish has begun (from any thread).
  void Write(std::string_view line);
  // Waits until every record handed over is written, the output has failed, or the writer has
  // made no progress for the patience (a reader that takes nothing, a failure still being said);
  // then says how many records were not delivered, if any. Returns whether all were. Records
  // handed over later are not delivered.
  bool Finish();
  // Waits until every record handed over is written or the output has failed.
  void Flush();

  State Now() const;
  // Bytes handed over and not yet written; records that will not be delivered.
  std::size_t Waiting() const;
  std::size_t Undelivered() const;

private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
};
