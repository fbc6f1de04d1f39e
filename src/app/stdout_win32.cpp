#include "app/state_output.h"

#include <io.h>

// Standard output on Windows is written as it always was, waiting for the reader when the pipe
// is full: nothing tells a program without a second thread when an anonymous pipe has room,
// and under Wine a redirected standard output is a host pipe that Win32 cannot make
// non-blocking.
namespace stdio {

void GuardStandardOutput() {}

long WriteNow(int fd, std::string_view data) {
  int n = _write(fd, data.data(), static_cast<unsigned>(data.size()));
  return n < 0 ? -1 : n;
}

void WaitWritable(int) {}

} // namespace stdio
