#include "app/state_output.h"

#include "ui/host.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A write takes whole records of at most this much: a pipe takes that much whole (PIPE_BUF),
// so that a reader sees every record complete or not at all, and a reader's progress is seen
// while it reads.
constexpr std::size_t kPiece = 4096;
// The backlog is kept in blocks of at most this much, so that it never copies itself as it
// grows and each block written is given back.
constexpr std::size_t kBlock = std::size_t{1} << 20;

using Block = std::vector<char>;

std::string Records(std::size_t n) {
  return n == 1 ? "1 record was" : std::to_string(n) + " records were";
}

std::string Amount(std::size_t bytes) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}

// The first piece of text: whole records up to kPiece, or one longer record whole.
std::size_t PieceOf(std::string_view text) {
  std::size_t end = text.substr(0, kPiece).rfind('\n');
  if (end == std::string_view::npos)
    end = text.find('\n', kPiece);
  return end == std::string_view::npos ? text.size() : end + 1;
}

std::size_t Lines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

struct LineOutput::Shared {
  using State = LineOutput::State;

  int fd;
  Say say;
  std::size_t bound;
  std::chrono::milliseconds patience;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::thread writer;
  State state = State::Unstarted;
  bool closed = false;      // Finish has begun: records handed over from now on are not taken
  bool behindSaid = false;  // the window's wait at the bound has been said since it last drained
  std::deque<Block> blocks; // handed over, not yet taken by the writer
  std::size_t waiting = 0;  // bytes handed over and not yet written
  std::size_t handed = 0;   // records handed over
  std::size_t delivered = 0;
  std::size_t written = 0; // bytes written so far: the reader's progress

  // Nothing more will be written, or everything has been.
  bool Done() const {
    switch (state) {
    case State::Writing:
    case State::Failing:
      return false;
    case State::Idle:
      return blocks.empty();
    default:
      return true;
    }
  }
  bool Over() const {
    return state == State::Failing || state == State::Failed || state == State::Discarding ||
           state == State::Stopped;
  }

  void Append(std::string_view line) {
    if (blocks.empty() || (blocks.back().size() + line.size() > kBlock && !blocks.back().empty()))
      blocks.emplace_back();
    Block& block = blocks.back();
    if (block.size() + line.size() > block.capacity())
      block.reserve(std::min(
          kBlock, std::max({block.size() + line.size(), 2 * block.capacity(), std::size_t{4096}})));
    block.insert(block.end(), line.begin(), line.end());
    waiting += line.size();
  }

  // The writer thread: everything handed over, in order, until a write fails or the output is
  // given up on.
  static void Run(const std::shared_ptr<Shared>& self) {
    Shared& s = *self;
    stdio::BlockSignalsInThisThread();
    std::unique_lock lock(s.mutex);
    std::size_t partial = 0; // bytes written of the record being written
    for (;;) {
      s.changed.wait(lock, [&] { return s.state == State::Stopped || !s.blocks.empty(); });
      if (s.state == State::Stopped)
        return;
      Block block = std::move(s.blocks.front());
      s.blocks.pop_front();
      s.state = State::Writing;
      lock.unlock();
      std::string_view rest(block.data(), block.size());
      std::string error;
      while (!rest.empty() && error.empty()) {
        std::string_view piece = rest.substr(0, PieceOf(rest));
        while (!piece.empty() && error.empty()) {
          stdio::Written w = stdio::WriteSome(s.fd, piece);
          lock.lock();
          if (s.state == State::Stopped)
            return;
          if (w.missing) {
            // Nothing to deliver to: nothing waits, nothing is lost.
            s.state = State::Discarding;
            s.blocks.clear();
            s.waiting = 0;
            s.handed = s.delivered;
            s.changed.notify_all();
            return;
          }
          error = w.error;
          std::string_view done = piece.substr(0, w.bytes);
          piece.remove_prefix(w.bytes);
          rest.remove_prefix(w.bytes);
          std::size_t lines = Lines(done);
          partial = lines > 0 ? done.size() - done.rfind('\n') - 1 : partial + done.size();
          s.delivered += lines;
          s.waiting -= w.bytes;
          s.written += w.bytes;
          if (s.waiting == 0)
            s.behindSaid = false;
          lock.unlock();
          s.changed.notify_all();
        }
      }
      lock.lock();
      if (!error.empty()) {
        s.Fail(lock, error, partial);
        return;
      }
      s.state = State::Idle;
      s.changed.notify_all();
    }
  }

  // A write failed: every record still waiting is lost, the failure is said once.
  void Fail(std::unique_lock<std::mutex>& lock, const std::string& error, std::size_t partial) {
    state = State::Failing;
    blocks.clear();
    waiting = 0;
    lock.unlock();
    changed.notify_all();
    // A file keeps whole records only: a reader never sees a line cut in the middle.
    if (partial > 0)
      stdio::DropPartialRecord(fd, partial);
    say.failure("cannot write the record to standard output: " + error);
    lock.lock();
    if (state == State::Failing)
      state = State::Failed;
    changed.notify_all();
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
  // A writer inside a write (or a failure being said) may never come back: the thread keeps
  // the shared state alive for as long as it is stuck, and does nothing more once it is.
  bool stuck = s.state == State::Writing || s.state == State::Failing || s.state == State::Stopped;
  if (!s.Over() || s.state == State::Failing)
    s.state = State::Stopped;
  s.changed.notify_all();
  lock.unlock();
  if (!s.writer.joinable())
    return;
  if (stuck)
    s.writer.detach();
  else
    s.writer.join();
}

std::string LineOutput::Start() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.state != State::Unstarted)
    return {};
  if (!stdio::HasStandardOutput()) {
    s.state = State::Discarding;
    return {};
  }
  try {
    s.writer = std::thread([shared = shared_] { Shared::Run(shared); });
  } catch (const std::system_error& error) {
    // No record is handed to a writer that will not run: each counts as not delivered.
    s.state = State::Failed;
    return error.code().message();
  }
  s.state = State::Idle;
  return {};
}

void LineOutput::Write(std::string_view line) {
  Shared& s = *shared_;
  if (Now() == State::Unstarted) {
    std::string error = Start();
    if (!error.empty())
      s.say.failure("cannot start the thread that writes the records: " + error);
  }
  std::unique_lock lock(s.mutex);
  if (s.state == State::Discarding)
    return;
  s.handed += Lines(line);
  if (s.closed || s.Over())
    return;
  s.Append(line);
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
  s.changed.wait(lock, [&] { return s.waiting <= s.bound || s.closed || s.Over(); });
}

bool LineOutput::Finish() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.closed = true;
  s.changed.notify_all(); // a window waiting at the bound goes on
  std::size_t seen = s.written;
  auto deadline = std::chrono::steady_clock::now() + s.patience;
  bool gaveUp = false;
  while (!s.Done()) {
    bool timedOut = s.changed.wait_until(lock, deadline) == std::cv_status::timeout;
    if (s.written != seen) {
      seen = s.written;
      deadline = std::chrono::steady_clock::now() + s.patience;
    } else if (timedOut && !s.Done()) {
      gaveUp = true;
      break;
    }
  }
  // Whatever the writer does from now on counts for nothing and is not said.
  bool readerStalled = gaveUp && s.state == State::Writing;
  if (gaveUp)
    s.state = State::Stopped;
  std::size_t undelivered = s.handed - s.delivered;
  lock.unlock();
  s.changed.notify_all();
  if (undelivered > 0) {
    std::string text = Records(undelivered) + " not delivered to standard output";
    if (readerStalled)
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

LineOutput::State LineOutput::Now() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::size_t LineOutput::Waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting;
}

std::size_t LineOutput::Undelivered() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->handed - shared_->delivered;
}
