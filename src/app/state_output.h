#pragma once

// Standard output for the state lines. The window's thread only hands each record over; a
// writer thread of its own writes them in order, so that the window never waits on its reader,
// whatever the output is (pipe, terminal, socket, file), until more than `bound` bytes wait.
// A record that cannot be delivered is never lost without a word: the first failed write is
// said, and Finish says how many records did not reach the reader.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class LineOutput {
public:
  static constexpr std::size_t DefaultBound = std::size_t{64} << 20;
  static constexpr std::chrono::milliseconds DefaultPatience{5000};

  // How the output tells the operator: a failure (the first failed write: said on standard
  // error and, on Windows, in a message box) or a note (standard error only).
  struct Say {
    std::function<void(const std::string& text)> failure;
    std::function<void(const std::string& text)> note;
  };

  LineOutput(int fd, Say say, std::size_t bound = DefaultBound,
             std::chrono::milliseconds patience = DefaultPatience);
  // A writer still stuck in a write is left to the process's end.
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Hands over records, each a line ending in "\n". Waits only while more than the bound waits,
  // saying so once when it starts to.
  void Write(std::string_view line);
  // Waits until every record handed over is written, the output has failed, or the reader has
  // taken nothing for the patience; then says how many records were not delivered, if any.
  // Returns whether all were. Records handed over later are not delivered.
  bool Finish();
  // Waits until every record handed over is written or the output has failed.
  void Flush();

  // Bytes handed over and not yet written; records that will not be delivered.
  std::size_t Waiting() const;
  std::size_t Undelivered() const;

private:
  struct Shared;
  void StartWriter();

  std::shared_ptr<Shared> shared_;
};
