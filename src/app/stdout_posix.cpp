#include "app/state_output.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace stdio {

void GuardStandardOutput() {
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) {
    int null = open("/dev/null", O_WRONLY);
    if (null > STDOUT_FILENO) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
}

// The descriptor's own flags stay as they are (a pipe or terminal is shared with other
// processes): a pipe that polls writable takes PIPE_BUF bytes without blocking.
long WriteNow(int fd, std::string_view data) {
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do
    ready = poll(&p, 1, 0);
  while (ready < 0 && errno == EINTR);
  if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
    return -1;
  if (!(p.revents & POLLOUT))
    return 0;
  std::size_t size = data.size() < PIPE_BUF ? data.size() : PIPE_BUF;
  ssize_t n;
  do
    n = write(fd, data.data(), size);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return static_cast<long>(n);
}

void WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

} // namespace stdio
