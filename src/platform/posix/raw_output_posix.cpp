#include "ui/raw_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

static_assert(raw::PipeAtom <= PIPE_BUF);

namespace raw {

namespace {

// Interrupts a writer's write: a signal whose default is to be ignored, handled without
// SA_RESTART so that the write returns what it has written.
constexpr int kInterrupt = SIGURG;

void Interrupted(int) {}

// Twice what the allocator maps when it cannot grow its heap.
constexpr std::size_t kLastWords = std::size_t{2} << 20;
std::atomic<void*> lastWords{nullptr};

} // namespace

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

bool HasStream(int) {
  return true;
}

std::size_t LineEndSize() {
  return 1;
}

Written WriteSome(int fd, std::string_view data, LineEnds&) {
  for (;;) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n >= 0)
      return {static_cast<std::size_t>(n), {}, false, false};
    if (errno == EINTR)
      return {0, {}, false, true};
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Another process sharing the output made it non-blocking: wait for room here.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, -1) < 0 && errno == EINTR)
        return {0, {}, false, true};
    } else {
      return {0, std::strerror(errno), false, false};
    }
  }
}

std::optional<std::size_t> Unread(int fd) {
  struct stat st {};
  int unread = 0;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || ioctl(fd, FIONREAD, &unread) != 0)
    return std::nullopt;
  return static_cast<std::size_t>(unread);
}

bool Writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && p.revents == POLLOUT;
}

// A thread costs little here, and one that cannot be made refuses the start before the window.
bool WriterThreadWhenNeeded() {
  return false;
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

std::uintptr_t WriterThreadStarts() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigemptyset(&action.sa_mask);
    return sigaction(kInterrupt, &action, nullptr) == 0;
  }();
  (void)installed;
  // SIGTTOU stays as it is: with `stty tostop` a background job that writes to its terminal is
  // stopped, as any program is; a blocked SIGTTOU would let the write through.
  sigset_t set;
  sigfillset(&set);
  sigdelset(&set, kInterrupt);
  sigdelset(&set, SIGTTOU);
  pthread_sigmask(SIG_SETMASK, &set, nullptr);
  return static_cast<std::uintptr_t>(pthread_self());
}

void Interrupt(std::uintptr_t writer) {
  pthread_kill(static_cast<pthread_t>(writer), kInterrupt);
}

std::optional<std::uint64_t> FileOffset(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

bool DropPartialRecord(int fd, const Partial& partial, const LineEnds&) {
  struct stat st {};
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || (flags & O_APPEND) ||
      static_cast<std::uint64_t>(st.st_size) != partial.end || partial.end < partial.bytes)
    return false;
  auto at = static_cast<off_t>(partial.end - partial.bytes);
  if (ftruncate(fd, at) != 0)
    return false;
  lseek(fd, at, SEEK_SET);
  return true;
}

void GiveBackMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void KeepMemoryForLastWords() {
  void* kept =
      mmap(nullptr, kLastWords, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (kept != MAP_FAILED)
    lastWords = kept;
}

void GiveMemoryForLastWords() noexcept {
  if (void* kept = lastWords.exchange(nullptr))
    munmap(kept, kLastWords);
}

} // namespace raw
