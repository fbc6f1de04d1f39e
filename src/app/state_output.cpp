#include "app/state_output.h"

#include <utility>

LineOutput::LineOutput(int fd, std::size_t bound) : fd_(fd), bound_(bound) {
  stdio::GuardStandardOutput();
}

LineOutput::~LineOutput() {
  while (Waiting() > 0 && !gone_)
    WaitAndWrite();
}

void LineOutput::Write(std::string_view text, ui::WidgetSet& widgets) {
  if (gone_)
    return;
  queue_.append(text);
  WriteReady();
  while (Waiting() > bound_ && !gone_)
    WaitAndWrite();
  if (Waiting() > 0 && !gone_ && !watched_) {
    watched_ = widgets.WatchWritable(fd_, [this] {
      bool more = WriteReady() && Waiting() > 0;
      watched_ = more;
      return more;
    });
    // A widget set that cannot watch the output leaves the waiting to the write.
    while (!watched_ && Waiting() > 0 && !gone_)
      WaitAndWrite();
  }
}

bool LineOutput::WriteReady() {
  while (Waiting() > 0) {
    long n = stdio::WriteNow(fd_, std::string_view(queue_).substr(head_));
    if (n < 0) {
      gone_ = true;
      queue_.clear();
      head_ = 0;
      return false;
    }
    if (n == 0)
      break;
    head_ += static_cast<std::size_t>(n);
  }
  // What was written goes once it is most of the buffer, so that a long wait costs no copies.
  if (head_ > queue_.size() / 2) {
    queue_.erase(0, head_);
    head_ = 0;
  }
  return true;
}

void LineOutput::WaitAndWrite() {
  stdio::WaitWritable(fd_);
  WriteReady();
}
