// The program's ends on a POSIX system: the signals that ask it to end are taken by one
// watcher thread with sigwait, and a display connection that hangs up is seen by poll, so that
// neither waits for the window's thread.

#include "ui/host.h"
#include "ui/program_end.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace ends {

namespace {

sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    sigaddset(&set, signal);
  return set;
}

// The state lines first; then the signal's own end, or status 1 when a record was lost.
[[noreturn]] void EndBySignal(int signal) {
  if (ui::FinishProgram(0) == 0) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
  }
  std::_Exit(1);
}

} // namespace

void Prepare() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t set = EndSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string StartWatcher() {
  try {
    std::thread([] {
      sigset_t set = EndSignals();
      for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0)
          EndBySignal(signal);
      }
    }).detach();
  } catch (const std::system_error& error) {
    return error.code().message();
  }
  return {};
}

void WatchConnection(int fd, std::function<void()> lost) {
  // Without the thread the toolkit still sees the loss, between two events.
  try {
    std::thread([fd, lost = std::move(lost)] {
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
#ifdef POLLRDHUP
      short hangUp = POLLRDHUP; // a TCP display's server gone
#else
      short hangUp = 0;
#endif
      pollfd p{fd, hangUp, 0};
      while (poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      if (p.revents & (POLLHUP | POLLERR | hangUp))
        lost();
    }).detach();
  } catch (const std::system_error&) {
  }
}

} // namespace ends
