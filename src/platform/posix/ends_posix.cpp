// The program's ends on a POSIX system: the signals that would end it are taken by one watcher
// thread with sigwait, and a display connection that hangs up is seen by poll, so that neither
// waits for the window's thread.

#include "ui/ends.h"
#include "ui/program_end.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ends {

namespace {

// The signals whose default action ends the process and that come from outside it (a fault's
// SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS and abort's SIGABRT are the program's own
// and end it at once). SIGPIPE and SIGXFSZ are not among them: they are ignored, so that a
// reader gone and a file-size limit are write errors, said and counted.
std::vector<int> EndingSignals() {
  std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    signals.push_back(signal);
  return signals;
}

// Those that dump core by default: the core is the point of sending them.
bool DumpsCore(int signal) {
  return signal == SIGQUIT || signal == SIGXCPU;
}

// The signals the watcher takes; set before any thread starts, only read after.
sigset_t watched;
// The watcher's thread once it waits for them, or 0.
std::atomic<pid_t> watcher{0};

// The records waiting first; then the signal's own end, or status 1 when a record was lost.
[[noreturn]] void EndBySignal(int signal) {
  if (ui::FinishProgram(0) == 0 || DumpsCore(signal)) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
  }
  std::_Exit(1);
}

// Where one of them arrives on a thread that takes it (those the toolkit makes while it starts
// take them, since the program starts its own threads only after it): passed on to the watcher,
// or, before there is one, the signal's own end at once, since nothing waits to be written yet.
void PassOn(int signal) {
  int saved = errno;
  if (pid_t to = watcher.load(); to != 0) {
    syscall(SYS_tgkill, getpid(), to, signal);
  } else {
    std::signal(signal, SIG_DFL);
    raise(signal);
  }
  errno = saved;
}

} // namespace

void Prepare() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&watched);
  for (int signal : EndingSignals()) {
    // Ignored from the start (nohup, a shell's background job): ignored it stays. Blocking it
    // would not do, since a blocked signal waits for sigwait even when it is ignored.
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
      continue;
    sigaddset(&watched, signal);
    struct sigaction passOn {};
    passOn.sa_handler = PassOn;
    passOn.sa_flags = SA_RESTART;
    sigfillset(&passOn.sa_mask);
    sigaction(signal, &passOn, nullptr);
  }
}

std::string StartWatcher() {
  // Kept from the calling thread, and so from the watcher and every thread made after it.
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  try {
    std::thread([] {
      watcher = static_cast<pid_t>(syscall(SYS_gettid));
      for (;;) {
        int signal = 0;
        if (sigwait(&watched, &signal) == 0)
          EndBySignal(signal);
      }
    }).detach();
  } catch (const std::system_error& error) {
    pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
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
