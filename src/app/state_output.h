#pragma once

// Standard output for the state lines, for a reader that may be slow or stop reading: what
// the output cannot take yet waits here, in order, and is written from the event loop as the
// reader makes room, so that the window never waits on its reader. Only once more than
// `bound` bytes wait does a write wait for the reader.

#include "ui/widgetset.h"

#include <cstddef>
#include <string>
#include <string_view>

class LineOutput {
public:
  static constexpr std::size_t DefaultBound = std::size_t{64} << 20;

  explicit LineOutput(int fd, std::size_t bound = DefaultBound);
  // Writes whatever still waits, waiting for the reader: no line is lost at the end.
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Queues the text behind everything waiting and writes what the output takes now; widgets
  // watches the output for room when some must wait.
  void Write(std::string_view text, ui::WidgetSet& widgets);
  std::size_t Waiting() const { return queue_.size() - head_; }

private:
  // Writes what the output takes without waiting; false once nobody can read it any more.
  bool WriteReady();
  void WaitAndWrite();

  int fd_;
  std::size_t bound_;
  std::string queue_;
  std::size_t head_ = 0;
  bool watched_ = false;
  bool gone_ = false;
};

// The raw output of one platform.
namespace stdio {
// A process started without standard output gets /dev/null there: otherwise the next file it
// opens (the display connection, say) would become descriptor 1 and receive the state lines.
void GuardStandardOutput();
// What fd takes of data now without waiting: the bytes written, 0 when it is full, -1 when
// nobody can read it any more.
long WriteNow(int fd, std::string_view data);
// Returns once fd can take some data or has failed.
void WaitWritable(int fd);
} // namespace stdio
