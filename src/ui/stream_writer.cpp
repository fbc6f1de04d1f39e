#include "ui/stream_writer.h"

#include "ui/raw_output.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ui {

namespace {

// A terminal takes a write a little at a time and says nothing of its reader's progress
// inside one: smaller pieces let the progress be seen.
constexpr std::size_t kTerminalPiece = 512;
// The backlog is kept in blocks of at most this much, so that it never copies itself as it
// grows and each block written is given back.
constexpr std::size_t kBlock = std::size_t{1} << 20;
// A backlog that grew past this is given back to the system once it has drained.
constexpr std::size_t kGiveBackAt = std::size_t{8} << 20;
// How often an end looks at what the reader has taken while a write waits for it.
constexpr std::chrono::milliseconds kLook{100};
// How long an end keeps interrupting a write that does not return: one the system will not
// interrupt (a hung network file) is left to the process's end.
constexpr int kInterrupts = 100;
constexpr std::chrono::milliseconds kInterruptEvery{10};

using Block = std::vector<char>;

std::string Records(std::size_t n) {
  return n == 1 ? "1 record was" : std::to_string(n) + " records were";
}

std::string Amount(std::size_t bytes) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB" : std::to_string(bytes) + " bytes";
}

std::size_t LinesIn(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The first piece of text: whole lines of at most limit bytes as written (a line's end being
// lineEnd bytes), or as much of one longer line.
std::size_t PieceOf(std::string_view text, std::size_t limit, std::size_t lineEnd) {
  std::size_t written = 0;
  std::size_t size = 0;
  std::size_t whole = 0;
  for (char c : text) {
    written += c == '\n' ? lineEnd : 1;
    if (written > limit)
      break;
    ++size;
    if (c == '\n')
      whole = size;
  }
  return whole > 0 ? whole : std::max<std::size_t>(size, 1);
}

} // namespace

struct StreamWriter::Shared {
  int fd;
  AtBound atBound;
  Say say;
  std::size_t bound;
  std::chrono::milliseconds patience;

  mutable std::mutex mutex;
  std::condition_variable work;    // the writer waits on it for lines
  std::condition_variable changed; // everyone else waits on it for the writer's progress
  std::thread writer;
  std::uintptr_t self = 0; // what interrupts the writer's write
  std::string name;
  State state = State::Unstarted;
  bool closed = false;      // Finish has begun: lines handed over from now on are not taken
  bool behindSaid = false;  // the wait at the bound has been said since the backlog last drained
  bool sleeping = false;    // the writer waits for lines to be handed over
  bool writing = false;     // the writer is inside a write
  bool saying = false;      // the writer is saying its failure
  std::deque<Block> blocks; // handed over, not yet taken by the writer
  std::size_t waiting = 0;  // bytes handed over and not yet written
  std::size_t peak = 0;     // the most that waited since the backlog last drained
  std::size_t handed = 0;   // lines handed over
  std::size_t delivered = 0;
  std::size_t dropped = 0;   // lines dropped and not yet said
  std::size_t written = 0;   // bytes written so far: the reader's progress
  Clock::time_point quiet{}; // since when the reader has taken nothing of what waits
  std::size_t piece = raw::PipeAtom;
  bool terminal = false;
  raw::LineEnds ends;
  raw::Partial partial; // of the line being written

  // Nothing more will be written, or everything has been.
  bool Done() const {
    switch (state) {
    case State::Open:
      return waiting == 0 && dropped == 0;
    case State::Failed:
      return !saying;
    default:
      return true;
    }
  }

  void Append(std::string_view lines) {
    if (waiting == 0)
      quiet = Clock::now();
    if (blocks.empty() || (blocks.back().size() + lines.size() > kBlock && !blocks.back().empty()))
      blocks.emplace_back();
    Block& block = blocks.back();
    if (block.size() + lines.size() > block.capacity())
      block.reserve(std::min(kBlock, std::max({block.size() + lines.size(), 2 * block.capacity(),
                                               std::size_t{4096}})));
    block.insert(block.end(), lines.begin(), lines.end());
    waiting += lines.size();
    peak = std::max(peak, waiting);
  }

  // The count of the lines dropped since the last, in its place in the stream.
  void AppendDropped() {
    ++handed;
    Append(TakeDropped());
  }

  std::string TakeDropped() {
    std::string line =
        name + ": " + std::to_string(dropped) +
        (dropped == 1 ? " line for standard error was" : " lines for standard error were") +
        " dropped\n";
    dropped = 0;
    return line;
  }

  // Whether the writer must be woken for what was just handed over: only when it sleeps, and
  // once; the caller wakes it after letting go of the lock, so that it does not wake into a
  // lock still held.
  bool ToWake() { return std::exchange(sleeping, false); }

  // What a write took of the lines.
  void Account(std::string_view done) {
    std::size_t lines = LinesIn(done);
    partial.bytes = lines > 0 ? done.size() - done.rfind('\n') - 1 : partial.bytes + done.size();
    if (partial.bytes > 0 && !done.empty())
      partial.end = raw::FileOffset(fd).value_or(0);
    delivered += lines;
    if (!done.empty())
      quiet = Clock::now();
    waiting -= done.size();
    written += done.size();
    if (waiting == 0)
      behindSaid = false;
  }

  // Makes the writer thread, under the lock; the system's word for why it could not, or
  // nothing.
  std::string MakeThread(const std::shared_ptr<Shared>& shared) {
    try {
      writer = std::thread([shared] { Run(shared); });
    } catch (const std::system_error& error) {
      return error.code().message();
    }
    return {};
  }

  // Lines written before the thread runs (a Drop writer's): at once, on the caller's thread.
  void WriteAtOnce(std::string_view lines) {
    handed += LinesIn(lines);
    waiting += lines.size();
    while (!lines.empty()) {
      raw::Written w =
          raw::WriteSome(fd, lines.substr(0, PieceOf(lines, piece, raw::LineEndSize())), ends);
      Account(lines.substr(0, w.bytes));
      lines.remove_prefix(w.bytes);
      if (w.missing || !w.error.empty() || (w.bytes == 0 && !w.interrupted)) {
        waiting -= lines.size();
        return;
      }
    }
  }

  // The writer thread: everything handed over, in order, until a write fails or the writer is
  // given up on.
  static void Run(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    std::uintptr_t self = raw::WriterThreadStarts();
    std::unique_lock lock(s.mutex);
    s.self = self;
    for (;;) {
      while (s.state != State::Stopped && s.blocks.empty() && s.dropped == 0) {
        s.sleeping = true;
        s.work.wait(lock);
      }
      s.sleeping = false;
      if (s.state == State::Stopped)
        return;
      if (s.blocks.empty())
        s.AppendDropped();
      Block block = std::move(s.blocks.front());
      s.blocks.pop_front();
      std::string_view rest(block.data(), block.size());
      while (!rest.empty()) {
        std::string_view piece = rest.substr(0, PieceOf(rest, s.piece, raw::LineEndSize()));
        s.writing = true;
        lock.unlock();
        raw::Written w = raw::WriteSome(s.fd, piece, s.ends);
        lock.lock();
        s.writing = false;
        s.Account(piece.substr(0, w.bytes));
        rest.remove_prefix(w.bytes);
        s.changed.notify_all();
        if (s.state == State::Stopped)
          return;
        if (w.missing) {
          // Nothing to deliver to: nothing waits, nothing is lost.
          s.state = State::Missing;
          s.blocks.clear();
          s.waiting = 0;
          s.dropped = 0;
          s.handed = s.delivered;
          return;
        }
        if (!w.error.empty()) {
          s.Fail(lock, w.error);
          return;
        }
      }
      if (s.waiting == 0 && s.peak >= kGiveBackAt) {
        s.peak = 0;
        lock.unlock();
        Block().swap(block);
        raw::GiveBackMemory();
        lock.lock();
      }
    }
  }

  // A write failed: every line still waiting is lost, the failure is said once.
  void Fail(std::unique_lock<std::mutex>& lock, const std::string& error) {
    state = State::Failed;
    saying = true;
    blocks.clear();
    waiting = 0;
    raw::Partial cut = partial;
    lock.unlock();
    changed.notify_all();
    // A file keeps whole records only, where cutting one back cannot cut another's.
    bool whole = cut.bytes == 0 || raw::DropPartialRecord(fd, cut, ends);
    if (say.failure)
      say.failure("cannot write the record to standard output: " + error);
    if (!whole && say.note)
      say.note(CutRecord());
    lock.lock();
    saying = false;
    changed.notify_all();
  }

  static std::string CutRecord() { return "the last record written to standard output is cut"; }

  // Ends the writer where it stands: a write still waiting for the reader is interrupted, and
  // what it wrote before it returned counts. Only Finish stops it, once every waiter has been
  // told that it has begun, and never while the writer sleeps.
  void Stop(std::unique_lock<std::mutex>& lock) {
    state = State::Stopped;
    for (int i = 0; writing && i < kInterrupts; ++i) {
      raw::Interrupt(self);
      changed.wait_for(lock, kInterruptEvery, [&] { return !writing; });
    }
  }
};

StreamWriter::StreamWriter(int fd, AtBound atBound, Say say, std::size_t bound,
                           std::chrono::milliseconds patience)
    : shared_(std::make_shared<Shared>()) {
  shared_->fd = fd;
  shared_->atBound = atBound;
  shared_->say = std::move(say);
  shared_->bound = bound;
  shared_->patience = patience;
}

StreamWriter::~StreamWriter() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  // A writer inside a write (or a failure being said) may never come back: the thread keeps
  // the shared state alive for as long as it is stuck, and does nothing more once it is.
  bool stuck = s.writing || s.saying || s.state == State::Stopped;
  s.state = State::Stopped;
  s.work.notify_all();
  s.changed.notify_all();
  lock.unlock();
  if (!s.writer.joinable())
    return;
  if (stuck)
    s.writer.detach();
  else
    s.writer.join();
}

std::string StreamWriter::Start(Thread thread) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  // A writer started for when its thread is needed is given the thread now when asked to.
  if (s.state == State::Open && thread == Thread::AtStart && !s.writer.joinable())
    return s.MakeThread(shared_);
  if (s.state != State::Unstarted)
    return {};
  if (!raw::HasStream(s.fd)) {
    s.state = State::Missing;
    return {};
  }
  if (raw::IsTerminal(s.fd)) {
    s.terminal = true;
    s.piece = kTerminalPiece;
  }
  if (thread == Thread::AtStart) {
    if (std::string error = s.MakeThread(shared_); !error.empty()) {
      // No record is handed to a writer that will not run: each counts as not delivered.
      if (s.atBound == AtBound::Wait)
        s.state = State::Failed;
      return error;
    }
  }
  s.state = State::Open;
  return {};
}

void StreamWriter::Name(const std::string& name) {
  std::lock_guard lock(shared_->mutex);
  shared_->name = name;
}

void StreamWriter::Write(std::string_view lines) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.state == State::Unstarted) {
    if (s.atBound == AtBound::Drop) {
      s.WriteAtOnce(lines);
      return;
    }
    lock.unlock();
    if (std::string error = Start(); !error.empty() && s.say.failure)
      s.say.failure("cannot start the thread that writes the records: " + error);
    lock.lock();
  }
  if (s.state == State::Missing)
    return;
  s.handed += LinesIn(lines);
  if (s.closed || s.state != State::Open)
    return;
  if (s.atBound == AtBound::Drop) {
    if (s.waiting + lines.size() > s.bound) {
      ++s.dropped;
      // The count is said as soon as the lines before it are written, by the thread.
      if (!s.writer.joinable() && !s.MakeThread(shared_).empty()) {
        s.state = State::Unstarted;
        s.WriteAtOnce(s.TakeDropped());
        return;
      }
      if (s.ToWake()) {
        lock.unlock();
        s.work.notify_one();
      }
      return;
    }
    if (s.dropped > 0)
      s.AppendDropped();
  }
  // An idle writer is not woken for lines the stream takes at once: written here, they cost
  // the window no hand-over. A terminal is never written here, since a stopped one (Ctrl-S)
  // says it has room and then holds the write.
  bool idle = s.sleeping || !s.writer.joinable();
  if (idle && s.waiting == 0 && !s.terminal &&
      PieceOf(lines, s.piece, raw::LineEndSize()) == lines.size() && raw::Writable(s.fd)) {
    raw::Written w = raw::WriteSome(s.fd, lines, s.ends);
    s.waiting += w.bytes;
    s.Account(lines.substr(0, w.bytes));
    lines.remove_prefix(w.bytes);
    // What did not go through (a failure, a reader that filled up meanwhile) is the writer's.
    if (lines.empty())
      return;
  }
  if (!s.writer.joinable()) {
    // A writer started for when it is needed is needed now.
    if (std::string error = s.MakeThread(shared_); !error.empty()) {
      if (s.atBound == AtBound::Drop) {
        s.state = State::Unstarted;
        s.handed -= LinesIn(lines);
        s.WriteAtOnce(lines);
        return;
      }
      s.state = State::Failed;
      lock.unlock();
      if (s.say.failure)
        s.say.failure("cannot start the thread that writes the records: " + error);
      return;
    }
  }
  s.Append(lines);
  bool wake = s.ToWake();
  if (s.atBound == AtBound::Drop || s.waiting <= s.bound) {
    lock.unlock();
    if (wake)
      s.work.notify_one();
    return;
  }
  if (wake)
    s.work.notify_one();
  if (!s.behindSaid) {
    s.behindSaid = true;
    lock.unlock();
    if (s.say.note)
      s.say.note("the reader of standard output has fallen " + Amount(s.bound) +
                 " behind; the window waits for it");
    lock.lock();
  }
  s.changed.wait(lock, [&] { return s.waiting <= s.bound || s.closed || s.state != State::Open; });
}

bool StreamWriter::Finish() {
  return Finish(Clock::now(), shared_->patience);
}

bool StreamWriter::Finish(Clock::time_point since, std::chrono::milliseconds patience) {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.closed = true;
  s.changed.notify_all(); // a window waiting at the bound goes on
  auto deadline = std::max(since, s.quiet) + patience;
  std::size_t seen = s.written;
  std::optional<std::size_t> unread = raw::Unread(s.fd);
  bool gaveUp = false;
  while (!s.Done()) {
    auto now = Clock::now();
    if (now >= deadline) {
      gaveUp = true;
      break;
    }
    s.changed.wait_until(lock, std::min(deadline, now + kLook));
    // Any byte the reader takes is progress, also inside a write that waits for room.
    std::optional<std::size_t> still = raw::Unread(s.fd);
    if (s.written != seen || (still && unread && *still < *unread)) {
      seen = s.written;
      deadline = Clock::now() + patience;
    }
    unread = still;
  }
  bool readerStalled = gaveUp && s.writing;
  if (gaveUp)
    s.Stop(lock);
  std::size_t undelivered = s.handed - s.delivered;
  bool cut = readerStalled && s.partial.bytes > 0;
  lock.unlock();
  if (cut && s.say.note)
    s.say.note(Shared::CutRecord());
  if (undelivered > 0 && s.say.note) {
    std::string text = Records(undelivered) + " not delivered to standard output";
    if (readerStalled)
      text += ": its reader took nothing for " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
              " seconds";
    s.say.note(text);
  }
  return undelivered == 0;
}

void StreamWriter::Flush() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.Done(); });
}

StreamWriter::State StreamWriter::Now() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::size_t StreamWriter::Waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting;
}

std::size_t StreamWriter::Undelivered() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->handed - shared_->delivered;
}

} // namespace ui
