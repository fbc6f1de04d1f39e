#include "ui/standard_error.h"

#include "ui/host.h"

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
  std::size_t dropped = 0;
  std::size_t written = 0; // bytes written: the reader's progress
};

// Never destroyed: a line may still be said while the process ends, after static destruction.
ErrorLines& Lines() {
  static auto* lines = new ErrorLines;
  return *lines;
}

// False when standard error cannot take it.
bool WriteAll(std::string_view text) {
  while (!text.empty()) {
    stdio::Written w = stdio::WriteSome(2, text);
    if (w.missing || !w.error.empty() || w.bytes == 0)
      return false;
    text.remove_prefix(w.bytes);
  }
  return true;
}

void Run() {
  ErrorLines& s = Lines();
  stdio::BlockSignalsInThisThread();
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return !s.waiting.empty(); });
    std::string text;
    text.swap(s.waiting);
    if (s.dropped > 0) {
      text += s.name + ": " + std::to_string(s.dropped) + (s.dropped == 1 ? " line" : " lines") +
              " for standard error were dropped\n";
      s.dropped = 0;
    }
    s.writing = true;
    lock.unlock();
    bool ok = WriteAll(text);
    lock.lock();
    s.writing = false;
    s.written += text.size();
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
    WriteAll(std::string(text) + "\n");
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
  std::size_t seen = s.written;
  auto deadline = start + patience;
  auto drained = [&] { return s.failed || (s.waiting.empty() && !s.writing); };
  while (!drained()) {
    bool timedOut = s.changed.wait_until(lock, deadline) == std::cv_status::timeout;
    if (s.written != seen) {
      seen = s.written;
      deadline = std::chrono::steady_clock::now() + patience;
    } else if (timedOut) {
      return;
    }
  }
}

} // namespace ui
