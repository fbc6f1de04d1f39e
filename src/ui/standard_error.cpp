#include "ui/standard_error.h"

#include "ui/host.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ui {

namespace {

// Lines waiting beyond this are dropped: notes are few, a flood of them must not grow without
// end while nobody reads.
constexpr std::size_t kMaxWaiting = std::size_t{64} << 10;

struct ErrorLines {
  std::mutex mutex;
  std::condition_variable changed;
  std::string name;
  std::string waiting; // handed over, not yet taken by the thread
  bool started = false;
  bool writing = false;
  bool failed = false;
  bool stalled = false; // inside a write that waits for the reader to take something
  std::size_t dropped = 0;
  std::size_t written = 0; // bytes written: the reader's progress
};

// Never destroyed: a line may still be said while the process ends, after static destruction.
ErrorLines& Lines() {
  static auto* lines = new ErrorLines;
  return *lines;
}

// One line; false when standard error cannot take it. A file (standard output's too, after
// 2>&1) keeps whole lines only. Says when the line waits for the reader to take something.
bool WriteLine(ErrorLines& s, std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    bool stalls = !stdio::Writable(2);
    if (stalls) {
      std::lock_guard lock(s.mutex);
      s.stalled = true;
      s.changed.notify_all();
    }
    stdio::Written w = stdio::WriteSome(2, line.substr(done));
    if (stalls) {
      std::lock_guard lock(s.mutex);
      s.stalled = false;
    }
    if (w.missing || !w.error.empty() || w.bytes == 0) {
      if (done > 0)
        stdio::DropPartialRecord(2, done);
      return false;
    }
    done += w.bytes;
  }
  return true;
}

void Run() {
  ErrorLines& s = Lines();
  stdio::BlockSignalsInThisThread();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return !s.waiting.empty() || s.dropped > 0; });
    std::string text;
    text.swap(s.waiting);
    if (s.dropped > 0) {
      text += s.name + ": " + std::to_string(s.dropped) + (s.dropped == 1 ? " line" : " lines") +
              " for standard error were dropped\n";
      s.dropped = 0;
    }
    s.writing = true;
    std::string_view rest = text;
    bool ok = true;
    while (ok && !rest.empty()) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
      lock.unlock();
      ok = WriteLine(s, line);
      lock.lock();
      rest.remove_prefix(line.size());
      if (ok)
        s.written += line.size();
      s.changed.notify_all();
    }
    s.writing = false;
    if (!ok) {
      s.failed = true;
      s.waiting.clear();
    }
    s.changed.notify_all();
  }
}

} // namespace

std::string StartStandardError(const std::string& name) {
  ErrorLines& s = Lines();
  std::lock_guard lock(s.mutex);
  s.name = name;
  if (s.started)
    return {};
  try {
    std::thread(Run).detach();
  } catch (const std::system_error& error) {
    return error.code().message();
  }
  s.started = true;
  return {};
}

void SayOnStandardError(std::string_view text) {
  ErrorLines& s = Lines();
  std::unique_lock lock(s.mutex);
  if (!s.started) {
    lock.unlock();
    WriteLine(s, std::string(text) + "\n");
    return;
  }
  if (s.failed)
    return;
  if (s.waiting.size() + text.size() >= kMaxWaiting) {
    ++s.dropped;
    return;
  }
  s.waiting.append(text);
  s.waiting += '\n';
  s.changed.notify_all();
}

void DrainStandardError(std::chrono::steady_clock::time_point start,
                        std::chrono::milliseconds patience) {
  ErrorLines& s = Lines();
  std::unique_lock lock(s.mutex);
  auto deadline = start + patience;
  // Lines handed over at the end have a chance of their own, unless the reader takes nothing.
  auto giveUp = std::chrono::steady_clock::now() + patience;
  std::size_t seen = s.written;
  for (;;) {
    if (s.failed || (s.waiting.empty() && s.dropped == 0 && !s.writing))
      return;
    auto now = std::chrono::steady_clock::now();
    if ((now >= deadline && s.stalled) || now >= giveUp)
      return;
    s.changed.wait_until(lock, now < deadline ? std::min(deadline, giveUp) : giveUp);
    if (s.written != seen) {
      seen = s.written;
      giveUp = std::chrono::steady_clock::now() + patience;
    }
  }
}

} // namespace ui
