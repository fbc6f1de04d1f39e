/*
 * Writes bytes to a descriptor, waiting out a full non-blocking one, and can cut an unfinished
 * record off a regular file, measured back from the descriptor's own offset.
 */
#include "ui/host.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stdio {

void GuardStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lower descriptors are open by now, so this is normally fd itself.
    int null = open("/dev/null", O_RDWR);
    if (null > fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool HasStandardOutput() {
  return true;
}

// May take only part of data: 4 returned for 10 bytes leaves 6 to the caller.
Written WriteSome(int fd, std::string_view data) {
  for (;;) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n >= 0)
      return {static_cast<std::size_t>(n), {}, false};
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Another process sharing the output made it non-blocking: wait for room here.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (errno != EINTR) {
      return {0, std::strerror(errno), false};
    }
  }
}

bool Writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  // Does not wait; an error or hang-up counts as writable too, so that write reports it.
  return poll(&p, 1, 0) != 0;
}

void BlockSignalsInThisThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void DropPartialRecord(int fd, std::size_t bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return;
  off_t at = lseek(fd, 0, SEEK_CUR);
  auto cut = static_cast<off_t>(bytes);
  // At offset 120, 20 bytes cut to 100; without the seek back, the next write could leave a gap of
  // zeros.
  if (at >= cut && ftruncate(fd, at - cut) == 0)
    lseek(fd, at - cut, SEEK_SET);
}

} // namespace stdio
