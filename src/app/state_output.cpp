#include "app/state_output.h"

#include "ui/host.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// A write takes at most this much, so that a reader's progress is seen while it reads.
constexpr std::size_t kPiece = 4096;

std::string Records(std::size_t n) {
  return n == 1 ? "1 record was" : std::to_string(n) + " records were";
}

std::string Amount(std::size_t bytes) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

struct LineOutput::Shared {
  int fd;
  Say say;
  std::size_t bound;
  std::chrono::milliseconds patience;

  std::mutex mutex;
  std::condition_variable changed;
  std::thread writer;
  bool started = false;
  bool discard = false;    // there is no standard output to deliver to
  std::string queue;       // handed over, not yet taken by the writer
  std::size_t waiting = 0; // bytes handed over and not yet written
  std::size_t handed = 0;  // records handed over
  std::size_t delivered = 0;
  std::size_t written = 0; // bytes written so far: the reader's progress
  bool writing = false;    // the writer is inside a write
  bool failing = false;    // a write failed and is being said
  bool failed = false;     // ... and has been said
  bool finished = false;
  bool stop = false;
  bool behindSaid = false;

  bool Done() const { return failed || (!failing && waiting == 0); }

  // Nothing to deliver to: nothing waits, nothing is lost.
  void Discard() {
    discard = true;
    writing = false;
    queue.clear();
    waiting = 0;
    handed = delivered;
  }

  // The writer thread: everything queued, in order, until a write fails.
  static void Run(const std::shared_ptr<Shared>& self) {
    Shared& s = *self;
    stdio::BlockSignalsInThisThread();
    std::unique_lock lock(s.mutex);
    std::size_t partial = 0; // bytes written of the record being written
    for (;;) {
      s.changed.wait(lock, [&] { return s.stop || !s.queue.empty(); });
      if (s.stop)
        return;
      std::string batch;
      batch.swap(s.queue);
      s.writing = true;
      lock.unlock();
      std::string_view rest = batch;
      std::string error;
      while (!rest.empty() && error.empty()) {
        stdio::Written w = stdio::WriteSome(s.fd, rest.substr(0, kPiece));
        if (w.missing) {
          lock.lock();
          s.Discard();
          lock.unlock();
          s.changed.notify_all();
          return;
        }
        error = w.error;
        std::string_view done = rest.substr(0, w.bytes);
        rest.remove_prefix(w.bytes);
        auto lines = static_cast<std::size_t>(std::count(done.begin(), done.end(), '\n'));
        partial = lines > 0 ? done.size() - done.rfind('\n') - 1 : partial + done.size();
        lock.lock();
        s.delivered += lines;
        s.waiting -= w.bytes;
        s.written += w.bytes;
        if (s.waiting == 0)
          s.behindSaid = false;
        lock.unlock();
        s.changed.notify_all();
      }
      if (!error.empty()) {
        // A file keeps whole records only: a reader never sees a line cut in the middle.
        if (partial > 0)
          stdio::DropPartialRecord(s.fd, partial);
        lock.lock();
        s.failing = true;
        s.writing = false;
        s.queue.clear();
        s.waiting = 0;
        lock.unlock();
        s.changed.notify_all();
        s.say.failure("cannot write the record to standard output: " + error);
        lock.lock();
        s.failed = true;
        s.changed.notify_all();
        return;
      }
      lock.lock();
      s.writing = false;
    }
  }
};

LineOutput::LineOutput(int fd, Say say, std::size_t bound, std::chrono::milliseconds patience)
    : shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
  shared_->say = std::move(say);
  shared_->bound = bound;
  shared_->patience = patience;
}

LineOutput::~LineOutput() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.stop = true;
  s.changed.notify_all();
  bool stuck = s.writing || (s.failing && !s.failed);
  lock.unlock();
  if (!s.writer.joinable())
    return;
  // The thread keeps the shared state alive for as long as it is stuck.
  if (stuck)
    s.writer.detach();
  else
    s.writer.join();
}

void LineOutput::StartWriter() {
  Shared& s = *shared_;
  s.started = true;
  s.discard = !stdio::HasStandardOutput();
  if (!s.discard)
    s.writer = std::thread([shared = shared_] { Shared::Run(shared); });
}

void LineOutput::Write(std::string_view line) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (!s.started)
    StartWriter();
  if (s.discard)
    return;
  s.handed += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n'));
  if (s.failing || s.failed || s.finished)
    return;
  s.queue.append(line);
  s.waiting += line.size();
  s.changed.notify_all();
  if (s.waiting <= s.bound)
    return;
  if (!s.behindSaid) {
    s.behindSaid = true;
    lock.unlock();
    s.say.note("the reader of standard output has fallen " + Amount(s.bound) +
               " behind; the window waits for it");
    lock.lock();
  }
  s.changed.wait(lock, [&] { return s.waiting <= s.bound || s.failing || s.failed; });
}

bool LineOutput::Finish() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.finished = true;
  std::size_t seen = s.written;
  auto deadline = std::chrono::steady_clock::now() + s.patience;
  bool gaveUp = false;
  while (!s.Done()) {
    if (s.failing) {
      // The failure is being said (a message box waits for its OK): no reader to wait for.
      s.changed.wait(lock);
      continue;
    }
    bool timedOut = s.changed.wait_until(lock, deadline) == std::cv_status::timeout;
    if (s.written != seen) {
      seen = s.written;
      deadline = std::chrono::steady_clock::now() + s.patience;
    } else if (timedOut) {
      gaveUp = true;
      break;
    }
  }
  std::size_t undelivered = s.handed - s.delivered;
  lock.unlock();
  if (undelivered > 0) {
    std::string text = Records(undelivered) + " not delivered to standard output";
    if (gaveUp)
      text += ": its reader took nothing for " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(s.patience).count()) +
              " seconds";
    s.say.note(text);
  }
  return undelivered == 0;
}

void LineOutput::Flush() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.Done(); });
}

std::size_t LineOutput::Waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting;
}

std::size_t LineOutput::Undelivered() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->handed - shared_->delivered;
}
