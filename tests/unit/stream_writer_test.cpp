// The state lines' output: the window's thread hands records over and never waits for the
// reader below the bound; every record reaches the reader in order, or the operator is told
// how many did not.

#include "param_name.h"
#include "ui/stream_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <semaphore>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::StreamWriter;
constexpr auto Wait = StreamWriter::AtBound::Wait;

std::string Lines(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i)
    out += "{\"line\":" + std::to_string(i) + "}\n";
  return out;
}

// What the output says, by kind.
struct Said {
  std::mutex mutex;
  std::vector<std::string> failures, notes;

  StreamWriter::Say Say() {
    return {[this](const std::string& t) { Add(failures, t); },
            [this](const std::string& t) { Add(notes, t); }};
  }
  void Add(std::vector<std::string>& to, const std::string& text) {
    std::lock_guard lock(mutex);
    to.push_back(text);
  }
};

// A pipe that holds one page, read by the test.
struct SmallPipe {
  int read = -1;
  int write = -1;

  SmallPipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
    fcntl(write, F_SETPIPE_SZ, 4096);
  }
  ~SmallPipe() {
    CloseRead();
    if (write >= 0)
      close(write);
  }
  // Fills the pipe, as a reader that has not read yet leaves it; returns what it wrote.
  std::string Fill() const {
    std::string filler(4095, '#');
    filler += '\n';
    EXPECT_EQ(::write(write, filler.data(), filler.size()), 4096);
    return filler;
  }
  void CloseRead() {
    if (read >= 0)
      close(read);
    read = -1;
  }

  // Reads until the write end is closed, each read after pause.
  std::thread ReadToEnd(std::string& into, std::chrono::milliseconds pause = 0ms) const {
    return std::thread([this, &into, pause] {
      char buffer[4096];
      ssize_t n;
      for (;;) {
        std::this_thread::sleep_for(pause);
        if ((n = ::read(read, buffer, sizeof buffer)) <= 0)
          break;
        into.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
};

// A thread that is let go and joined however the test leaves the scope it is declared in, so
// that an assertion's early return neither ends the process nor leaves the thread running on
// what the scope held.
class Joined {
public:
  Joined(std::function<void()> release, std::function<void()> body)
      : release_(std::move(release)), thread_(std::move(body)) {}
  ~Joined() { Join(); }
  Joined(const Joined&) = delete;
  Joined& operator=(const Joined&) = delete;

  void Join() {
    if (!thread_.joinable())
      return;
    release_();
    thread_.join();
  }

private:
  std::function<void()> release_;
  std::thread thread_;
};

TEST(StreamWriter, RecordsTheReaderDoesNotTakeWaitAndFollowInOrder) {
  SmallPipe pipe;
  Said said;
  std::string got;
  std::thread reader;
  {
    StreamWriter out(pipe.write, Wait, said.Say());
    // Nobody reads yet: every write returns although the pipe holds a fraction of the lines.
    for (int i = 0; i < 1000; ++i)
      out.Write(Lines(i, 1));
    EXPECT_GT(out.Waiting(), 4096u);
    EXPECT_GT(out.Undelivered(), 500u) << "counted while they wait";
    reader = pipe.ReadToEnd(got);
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(out.Undelivered(), 0u);
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, Lines(0, 1000));
  EXPECT_TRUE(said.failures.empty());
  EXPECT_TRUE(said.notes.empty());
}

TEST(StreamWriter, PastTheBoundAWriteWaitsForTheReaderSayingSoOnce) {
  SmallPipe pipe;
  Said said;
  std::string filler = pipe.Fill();
  std::string got;
  {
    StreamWriter out(pipe.write, Wait, said.Say(), 20000);
    std::atomic<bool> allHandedOver = false;
    // The reader starts once the window waits. Until the window has handed over every line it
    // reads only while most of the bound waits, far more than the pipe holds, so the backlog
    // never drains to nothing in between (a wait after that would be a new one, said again),
    // however the threads are scheduled. It reads to the end once the write end is closed,
    // which happens before `out` and `allHandedOver` go, also on an early return.
    Joined reader(
        [&] {
          allHandedOver = true;
          close(pipe.write);
          pipe.write = -1;
        },
        [&] {
          while (!allHandedOver && (std::lock_guard(said.mutex), said.notes.empty()))
            std::this_thread::sleep_for(1ms);
          char buffer[512];
          for (;;) {
            if (!allHandedOver && out.Waiting() < 16000) {
              std::this_thread::sleep_for(100us);
              continue;
            }
            ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
            if (n <= 0)
              break;
            got.append(buffer, static_cast<std::size_t>(n));
          }
        });
    for (int i = 0; i < 4000; ++i) {
      out.Write(Lines(i, 1));
      ASSERT_LE(out.Waiting(), 20000u);
    }
    allHandedOver = true;
    EXPECT_TRUE(out.Finish());
    reader.Join();
  }
  EXPECT_EQ(got, filler + Lines(0, 4000));
  EXPECT_TRUE(said.failures.empty());
  EXPECT_EQ(
      said.notes,
      std::vector<std::string>{
          "the reader of standard output has fallen 20000 bytes behind; the window waits for it"});
}

// One record lost is said as one, in the singular.
TEST(StreamWriter, OneRecordLostIsSaidInTheSingular) {
  Said said;
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    StreamWriter out(full, Wait, said.Say());
    out.Write(Lines(0, 1));
    EXPECT_FALSE(out.Finish());
    EXPECT_EQ(out.Undelivered(), 1u);
  }
  close(full);
  EXPECT_EQ(said.notes,
            (std::vector<std::string>{"1 record was not delivered to standard output"}));
}

// A reader that stays at the bound until it goes: the window stops waiting, nothing is lost
// without a word.
TEST(StreamWriter, AReaderThatGoesWhileTheWindowWaitsFreesItAndIsCounted) {
  SmallPipe pipe;
  Said said;
  pipe.Fill();
  StreamWriter out(pipe.write, Wait, said.Say(), 4000);
  std::thread closer([&] {
    std::this_thread::sleep_for(100ms);
    pipe.CloseRead();
  });
  for (int i = 0; i < 1000; ++i)
    out.Write(Lines(i, 1));
  closer.join();
  EXPECT_FALSE(out.Finish());
  ASSERT_EQ(said.failures.size(), 1u);
  EXPECT_EQ(said.failures[0], "cannot write the record to standard output: Broken pipe");
  EXPECT_EQ(
      said.notes,
      (std::vector<std::string>{
          "the reader of standard output has fallen 4000 bytes behind; the window waits for it",
          "1000 records were not delivered to standard output"}));
  EXPECT_EQ(out.Undelivered(), 1000u);
}

// Each way a write can fail: said once, the records after it counted, a file left with whole
// records only where nobody else can have written after them.
struct FailureCase {
  std::string name;
  std::function<int()> open; // the output; may set a limit that End lifts
  std::string error;
  std::size_t delivered;
  std::function<void()> end = [] {};
  std::size_t cutStays = 0; // bytes of the cut record left in a file, which is said
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class FailedWrite : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedWrite, IsSaidOnceAndTheLostRecordsCounted) {
  const FailureCase& c = GetParam();
  Said said;
  int fd = c.open();
  ASSERT_GE(fd, 0);
  bool all;
  {
    StreamWriter out(fd, Wait, said.Say());
    out.Write(Lines(0, 40));
    out.Flush();
    out.Write(Lines(40, 2));
    all = out.Finish();
    EXPECT_EQ(out.Undelivered(), 42 - c.delivered);
  }
  c.end();
  EXPECT_FALSE(all);
  EXPECT_EQ(said.failures,
            std::vector<std::string>{"cannot write the record to standard output: " + c.error});
  std::vector<std::string> notes{std::to_string(42 - c.delivered) +
                                 " records were not delivered to standard output"};
  if (c.cutStays > 0)
    notes.insert(notes.begin(), "the last record written to standard output is cut");
  EXPECT_EQ(said.notes, notes);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string file(static_cast<std::size_t>(st.st_size), '\0');
    ASSERT_EQ(pread(fd, file.data(), file.size(), 0), st.st_size);
    std::string whole = Lines(0, static_cast<int>(c.delivered));
    EXPECT_EQ(file, whole + Lines(static_cast<int>(c.delivered), 1).substr(0, c.cutStays));
  }
  close(fd);
}

rlimit savedLimit;

// A scratch file opened with flags, which the size limit lets grow by 100 bytes.
int FileThatGrowsBy100(int flags) {
  char name[] = "/tmp/machparam-output-XXXXXX";
  int fd = mkstemp(name);
  fcntl(fd, F_SETFL, flags);
  unlink(name);
  getrlimit(RLIMIT_FSIZE, &savedLimit);
  rlimit limit = savedLimit;
  limit.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  return fd;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedWrite,
    testing::Values(
        FailureCase{"Full", [] { return open("/dev/full", O_WRONLY); }, "No space left on device",
                    0},
        FailureCase{"ReaderGone",
                    [] {
                      int fds[2];
                      if (pipe(fds) != 0)
                        return -1;
                      close(fds[0]);
                      return fds[1];
                    },
                    "Broken pipe", 0},
        // A file that can grow by 100 bytes: the record cut at its end is taken back out.
        FailureCase{"FileFillsUp", [] { return FileThatGrowsBy100(0); }, "File too large", 9,
                    [] { setrlimit(RLIMIT_FSIZE, &savedLimit); }},
        // The same opened for appending (>>): another program may append after the cut
        // record at any moment, so it stays.
        FailureCase{"AnAppendedFileFillsUp", [] { return FileThatGrowsBy100(O_APPEND); },
                    "File too large", 9, [] { setrlimit(RLIMIT_FSIZE, &savedLimit); }, 1}),
    ByName());

TEST(StreamWriter, AReaderThatTakesNothingIsGivenUpOnAfterThePatience) {
  SmallPipe pipe;
  Said said;
  StreamWriter out(pipe.write, Wait, said.Say(), StreamWriter::DefaultBound, 300ms);
  out.Write(Lines(0, 1000));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(out.Finish());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_TRUE(said.failures.empty());
  ASSERT_EQ(said.notes.size(), 1u);
  EXPECT_EQ(said.notes[0], std::to_string(out.Undelivered()) +
                               " records were not delivered to standard output: its reader took "
                               "nothing for 0 seconds");
  EXPECT_GT(out.Undelivered(), 500u);
  EXPECT_EQ(out.Now(), StreamWriter::State::Stopped);
  // The writer still waits in its write until the reader goes; what it meets then comes after
  // the count and is not said.
  pipe.CloseRead();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(said.failures.empty());
}

TEST(StreamWriter, AReaderSlowerThanThePatienceButReadingIsWaitedFor) {
  SmallPipe pipe;
  Said said;
  std::string got;
  std::thread reader;
  {
    StreamWriter out(pipe.write, Wait, said.Say(), StreamWriter::DefaultBound, 300ms);
    out.Write(Lines(0, 1000)); // about 16 KiB: four pipes full, one every 200 ms
    reader = pipe.ReadToEnd(got, 200ms);
    EXPECT_TRUE(out.Finish());
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, Lines(0, 1000));
  EXPECT_TRUE(said.notes.empty());
}

TEST(StreamWriter, RecordsHandedOverAfterTheFinishAreCounted) {
  SmallPipe pipe;
  Said said;
  StreamWriter out(pipe.write, Wait, said.Say());
  EXPECT_TRUE(out.Finish());
  out.Write(Lines(0, 1));
  EXPECT_EQ(out.Undelivered(), 1u);
}

} // namespace

namespace {

// What the pipe holds now. Reading it frees room for the write the writer still waits in,
// which the program's end would have cut off: that is left unread.
std::string Held(int fd) {
  int bytes = 0;
  ioctl(fd, FIONREAD, &bytes);
  std::string held(static_cast<std::size_t>(bytes), '\0');
  std::size_t got = 0;
  while (got < held.size()) {
    ssize_t n = ::read(fd, held.data() + got, held.size() - got);
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  held.resize(got);
  return held;
}

// A reader that takes 8 KiB and then nothing: what it got and what the pipe holds are whole
// records, exactly those counted as delivered.
TEST(StreamWriter, AReaderGivenUpOnHoldsWholeRecordsOnly) {
  SmallPipe pipe;
  Said said;
  std::string got;
  StreamWriter out(pipe.write, Wait, said.Say(), StreamWriter::DefaultBound, 300ms);
  // Records of several lengths, so that no piece of fixed size ends at a record's end.
  std::string all;
  for (int i = 0; i < 3000; ++i)
    all += "{\"n\":" + std::to_string(i * 7919 % 100003) + ",\"pad\":\"" +
           std::string(static_cast<std::size_t>(i % 13), 'x') + "\"}\n";
  std::thread reader([&] {
    char buffer[1024];
    while (got.size() < 8192) {
      ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
      if (n <= 0)
        break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  out.Write(all);
  reader.join();
  EXPECT_FALSE(out.Finish());
  std::string reached = got + Held(pipe.read);
  std::size_t delivered = 3000 - out.Undelivered();
  std::size_t end = 0;
  for (std::size_t i = 0; i < delivered; ++i)
    end = all.find('\n', end) + 1;
  EXPECT_EQ(reached, all.substr(0, end));
}

// A failure that is still being said (a message box waiting for its OK, a standard error that
// takes nothing) does not hold up the end: Finish says the count within the patience.
TEST(StreamWriter, AFailureStillBeingSaidDoesNotHoldUpTheEnd) {
  Said said;
  std::binary_semaphore okPressed{0};
  std::atomic<bool> finished = false, pressed = false;
  std::vector<std::string> order;
  StreamWriter::Say say{[&](const std::string& text) {
                          said.Add(order, text);
                          okPressed.acquire();
                        },
                        [&](const std::string& text) { said.Add(order, text); }};
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  std::thread ok;
  {
    StreamWriter out(full, Wait, say, StreamWriter::DefaultBound, 200ms);
    out.Write(Lines(0, 3));
    // Should Finish wait for the box, OK is pressed after 5 s so that the test ends.
    ok = std::thread([&] {
      for (int i = 0; i < 500 && !finished; ++i)
        std::this_thread::sleep_for(10ms);
      pressed = !finished;
      okPressed.release();
    });
    EXPECT_FALSE(out.Finish());
    finished = true;
    EXPECT_FALSE(pressed) << "Finish waited for the box";
    EXPECT_EQ(out.Undelivered(), 3u);
  }
  ok.join();
  close(full);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "cannot write the record to standard output: No space left on device",
                       "3 records were not delivered to standard output"}));
}

// The end may begin on another thread (a signal's) while the window waits at the bound: the
// window goes on, and every record is counted.
TEST(StreamWriter, AFinishFromAnotherThreadFreesTheWindowWaitingAtTheBound) {
  SmallPipe pipe;
  Said said;
  pipe.Fill();
  std::atomic<bool> windowWent = false;
  StreamWriter out(pipe.write, Wait, said.Say(), 4000, 200ms);
  // Should the window wait on, the reader goes after 5 s so that the test ends.
  std::thread safety([&] {
    for (int i = 0; i < 500 && !windowWent; ++i)
      std::this_thread::sleep_for(10ms);
    if (!windowWent)
      pipe.CloseRead();
  });
  std::thread end([&] {
    while (std::lock_guard(said.mutex), said.notes.empty())
      std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(out.Finish());
  });
  for (int i = 0; i < 1000; ++i)
    out.Write(Lines(i, 1));
  windowWent = true;
  end.join();
  safety.join();
  EXPECT_EQ(out.Undelivered(), 1000u);
  ASSERT_EQ(said.notes.size(), 2u);
  EXPECT_EQ(said.notes[1], "1000 records were not delivered to standard output: its reader took "
                           "nothing for 0 seconds");
  EXPECT_TRUE(said.failures.empty());
}

// A backlog of several blocks keeps its order and its bound.
TEST(StreamWriter, ABacklogOfManyBlocksKeepsItsOrderAndBound) {
  SmallPipe pipe;
  Said said;
  constexpr std::size_t bound = std::size_t{5} << 19; // 2.5 MiB: blocks of the backlog and more
  std::string got;
  std::thread reader;
  std::size_t most = 0;
  {
    StreamWriter out(pipe.write, Wait, said.Say(), bound);
    reader = std::thread([&] {
      while (std::lock_guard(said.mutex), said.notes.empty())
        std::this_thread::sleep_for(1ms);
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(pipe.read, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    });
    for (int i = 0; i < 400000; i += 100) {
      out.Write(Lines(i, 100));
      most = std::max(most, out.Waiting());
    }
    EXPECT_TRUE(out.Finish());
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_LE(most, bound + Lines(0, 100).size());
  EXPECT_GT(most, bound / 2);
  EXPECT_TRUE(got == Lines(0, 400000)) << "in order, each record once";
}

// Any byte the reader takes is progress, also inside a write that waits for a page of the pipe
// to be freed: a reader of 5 KB a second frees a page in 0.8 s, longer than the patience.
TEST(StreamWriter, AReaderTakingLessThanAPagePerPatienceIsWaitedFor) {
  SmallPipe pipe;
  Said said;
  std::string got;
  std::thread reader;
  std::string filler = pipe.Fill();
  {
    StreamWriter out(pipe.write, Wait, said.Say(), StreamWriter::DefaultBound, 300ms);
    out.Write(Lines(0, 300));
    reader = std::thread([&] {
      char buffer[256];
      ssize_t n;
      while ((n = ::read(pipe.read, buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(50ms); // the reader's pace is the case itself
      }
    });
    EXPECT_TRUE(out.Finish());
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, filler + Lines(0, 300));
  EXPECT_TRUE(said.notes.empty());
}

// What a reader finds once the writer has been given up on: whole records up to the count,
// and nothing more lands after it, however much room the reader makes.
std::string TakenAfterTheEnd(int fd) {
  std::string got;
  char buffer[4096];
  for (pollfd p{fd, POLLIN, 0}; poll(&p, 1, 300) > 0;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Records of several lengths, so that no piece of fixed size ends at a record's end.
std::string Uneven(int count) {
  std::string all;
  for (int i = 0; i < count; ++i)
    all += "{\"n\":" + std::to_string(i * 7919 % 100003) + ",\"pad\":\"" +
           std::string(static_cast<std::size_t>(i % 13), 'x') + "\"}\n";
  return all;
}

TEST(StreamWriter, NothingLandsAfterTheCountOnAPipe) {
  SmallPipe pipe;
  Said said;
  std::string filler = pipe.Fill();
  std::size_t undelivered = 0;
  {
    StreamWriter out(pipe.write, Wait, said.Say(), StreamWriter::DefaultBound, 200ms);
    out.Write(Uneven(1000));
    EXPECT_FALSE(out.Finish());
    undelivered = out.Undelivered();
  }
  std::string got = TakenAfterTheEnd(pipe.read);
  ASSERT_TRUE(got.starts_with(filler));
  got.erase(0, filler.size());
  EXPECT_EQ(got, Uneven(1000).substr(0, got.size())) << "whole records, in order";
  EXPECT_TRUE(got.empty() || got.back() == '\n');
  EXPECT_EQ(static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) + undelivered,
            1000u);
}

// A terminal takes part of a record: the reader is told the line it holds last is cut.
TEST(StreamWriter, ACutLineOnATerminalIsSaid) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  Said said;
  std::size_t undelivered = 0;
  {
    StreamWriter out(slave, Wait, said.Say(), StreamWriter::DefaultBound, 200ms);
    out.Write(Uneven(3000));
    EXPECT_FALSE(out.Finish());
    undelivered = out.Undelivered();
  }
  std::string got = TakenAfterTheEnd(master);
  close(slave);
  close(master);
  EXPECT_EQ(got, Uneven(3000).substr(0, got.size()));
  std::size_t whole = static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n'));
  EXPECT_EQ(whole + undelivered, 3000u);
  std::vector<std::string> notes{std::to_string(undelivered) +
                                 " records were not delivered to standard output: its reader "
                                 "took nothing for 0 seconds"};
  if (!got.empty() && got.back() != '\n')
    notes.insert(notes.begin(), "the last record written to standard output is cut");
  EXPECT_EQ(said.notes, notes);
}

// Standard error's policy: a line that would make more than the bound wait is dropped, and
// the count takes its place in the stream as soon as the lines before it are written, whether
// or not more lines come.
struct DropCase {
  std::string name;
  bool stalled;                   // the pipe full until the lines are handed over
  std::vector<std::string> lines; // "" waits until everything before is written
  std::string expected;           // after what the pipe held
};

void PrintTo(const DropCase& c, std::ostream* out) {
  *out << c.name;
}

class Dropped : public testing::TestWithParam<DropCase> {};

TEST_P(Dropped, LinesAreCountedInTheirPlace) {
  const DropCase& c = GetParam();
  SmallPipe pipe;
  std::string expected = (c.stalled ? pipe.Fill() : std::string()) + c.expected;
  StreamWriter out(pipe.write, StreamWriter::AtBound::Drop, {}, 100, 2s);
  out.Name("machparam");
  EXPECT_EQ(out.Start(), "");
  for (const std::string& line : c.lines) {
    if (line.empty())
      out.Flush();
    else
      out.Write(line + "\n");
  }
  // Everything arrives while the program runs on: no end is needed to say the count.
  std::string got;
  char buffer[4096];
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipe.read, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
    if (n <= 0)
      break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, expected);
  EXPECT_FALSE(out.Finish()) << "a line dropped is lost";
}

INSTANTIATE_TEST_SUITE_P(
    StandardError, Dropped,
    testing::Values(DropCase{"ALongLineToAnIdleWriter",
                             false,
                             {"first", "", std::string(70000, '9')},
                             "first\nmachparam: 1 line for standard error was dropped\n"},
                    DropCase{"DropsBetweenKeptLines",
                             true,
                             {std::string(40, 'a'), std::string(40, 'b'), std::string(40, 'c'),
                              std::string(40, 'd'), "e"},
                             std::string(40, 'a') + "\n" + std::string(40, 'b') +
                                 "\nmachparam: 2 lines for standard error were dropped\ne\n"}),
    ByName());

// An end's patience for standard error counts from when lines came to wait, not only from the
// end's start: the count said at the end of a long wait for standard output still goes out.
TEST(StreamWriter, LinesHandedOverLateInAnEndHaveTheirPatience) {
  SmallPipe pipe;
  // The reader has not read yet, so the line waits.
  std::string filler = pipe.Fill();
  std::string got;
  std::thread reader;
  {
    StreamWriter out(pipe.write, StreamWriter::AtBound::Drop, {}, 100);
    EXPECT_EQ(out.Start(), "");
    auto start = std::chrono::steady_clock::now() - 10s;
    out.Write("machparam: 3 records were not delivered to standard output\n");
    reader = pipe.ReadToEnd(got, 100ms);
    EXPECT_TRUE(out.Finish(start, 1s));
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, filler + "machparam: 3 records were not delivered to standard output\n");
}

// The threads of this process.
std::size_t ThreadsNow() {
  std::size_t n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      n += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

// A writer whose thread is made when needed makes none while the stream takes each line at
// once, and one as soon as lines would wait: the caller never waits for the reader.
class MadeWhenNeeded : public testing::TestWithParam<StreamWriter::AtBound> {};

TEST_P(MadeWhenNeeded, OnlyOnceLinesWaitAndTheCallerGoesOn) {
  SmallPipe pipe;
  Said said;
  std::string got;
  StreamWriter out(pipe.write, GetParam(), said.Say(), 1 << 20);
  std::size_t before = ThreadsNow();
  ASSERT_EQ(out.Start(StreamWriter::Thread::WhenNeeded), "");
  EXPECT_EQ(out.Now(), StreamWriter::State::Open);
  out.Write(Lines(0, 2));
  EXPECT_EQ(out.Waiting(), 0u);
  EXPECT_LE(ThreadsNow(), before) << "a thread made for lines the pipe took at once";
  char first[64];
  ASSERT_EQ(::read(pipe.read, first, sizeof first), static_cast<ssize_t>(Lines(0, 2).size()));
  EXPECT_EQ(std::string(first, Lines(0, 2).size()), Lines(0, 2));

  std::string filler = pipe.Fill();
  // The reader stops until the lines have been handed over; should the caller wait for it
  // instead, it reads after its deadline, and the lines are found written, not waiting.
  std::atomic<bool> go = false;
  Joined reader(
      [&] {
        go = true;
        close(pipe.write);
        pipe.write = -1;
      },
      [&] {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!go && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(1ms);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe.read, buffer, sizeof buffer)) > 0)
          got.append(buffer, static_cast<std::size_t>(n));
      });
  out.Write(Lines(2, 100));
  EXPECT_GT(out.Waiting(), 0u) << "the caller wrote the lines itself, waiting for the reader";
  EXPECT_GT(ThreadsNow(), before);
  go = true;
  EXPECT_TRUE(out.Finish());
  reader.Join();
  EXPECT_EQ(got, filler + Lines(2, 100));
  EXPECT_TRUE(said.failures.empty());
  EXPECT_TRUE(said.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, MadeWhenNeeded,
                         testing::Values(StreamWriter::AtBound::Wait, StreamWriter::AtBound::Drop),
                         [](const testing::TestParamInfo<StreamWriter::AtBound>& writer) {
                           return writer.param == Wait ? "Records" : "StandardError";
                         });

// No thread can be made for the user nobody (root's limit is not enforced).
bool WithoutThreads() {
  rlimit none{0, 0};
  return (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) &&
         setrlimit(RLIMIT_NPROC, &none) == 0;
}

// A records' thread made when needed that cannot be made: said at that line, the records
// counted as not delivered.
TEST(StreamWriterDeathTest, ARecordsThreadThatCannotBeMadeWhenNeededIsSaid) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool failed = false;
    if (WithoutThreads()) {
      try {
        std::thread([] {}).join();
      } catch (const std::system_error&) {
        failed = true;
      }
    }
    std::_Exit(failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    GTEST_SKIP() << "no thread limit can be set here";
  auto run = [] {
    if (!WithoutThreads())
      std::_Exit(98);
    SmallPipe pipe;
    pipe.Fill();
    Said said;
    StreamWriter out(pipe.write, Wait, said.Say());
    if (!out.Start(StreamWriter::Thread::WhenNeeded).empty())
      std::_Exit(97);
    out.Write(Lines(0, 3));
    bool delivered = out.Finish();
    for (const std::string& text : said.failures)
      std::fprintf(stderr, "failure: %s\n", text.c_str());
    for (const std::string& text : said.notes)
      std::fprintf(stderr, "note: %s\n", text.c_str());
    std::_Exit(delivered ? 1 : 0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "^failure: cannot start the thread that writes the records: Resource temporarily "
              "unavailable\nnote: 3 records were not delivered to standard output\n$");
}

// Standard error as the program starts, its thread made when needed: a line that its caller
// may not write itself (to a terminal, longer than a pipe takes whole, or dropped, whose count
// must follow) makes the thread, and reaches the reader without an end; the caller goes on.
struct WhenNeededCase {
  std::string name;
  bool terminal;
  std::size_t length; // of the line, its end included
  std::size_t bound;
  std::string expected; // "" for the line itself
};

void PrintTo(const WhenNeededCase& c, std::ostream* out) {
  *out << c.name;
}

class StandardErrorWhenNeeded : public testing::TestWithParam<WhenNeededCase> {};

TEST_P(StandardErrorWhenNeeded, ALineItsCallerMayNotWriteMakesTheThread) {
  const WhenNeededCase& c = GetParam();
  SmallPipe pipe;
  int from = pipe.read;
  int to = pipe.write;
  int master = -1;
  int slave = -1;
  if (c.terminal) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    from = master;
    to = slave;
  }
  std::string line(c.length - 1, 'w');
  line += '\n';
  std::string expected = c.expected.empty() ? line : c.expected;
  std::string got;
  {
    StreamWriter err(to, StreamWriter::AtBound::Drop, {}, c.bound, 2s);
    err.Name("machparam");
    std::size_t before = ThreadsNow();
    ASSERT_EQ(err.Start(StreamWriter::Thread::WhenNeeded), "");
    std::binary_semaphore said{0};
    std::size_t threads = 0; // the caller's among them
    Joined sayer([] {},
                 [&] {
                   err.Write(line);
                   threads = ThreadsNow();
                   said.release();
                 });
    EXPECT_TRUE(said.try_acquire_for(2s)) << "the line waited for the reader";
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{from, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n <= 0)
        break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    sayer.Join();
    EXPECT_EQ(threads, before + 2) << "no writer thread beside the caller";
    EXPECT_EQ(got, expected);
    err.Finish();
  }
  if (master >= 0) {
    close(slave);
    close(master);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StandardError, StandardErrorWhenNeeded,
    testing::Values(WhenNeededCase{"ATerminal", true, 100, std::size_t{64} << 10, ""},
                    WhenNeededCase{"ALineLongerThanAPipeTakesWhole", false, 5000,
                                   std::size_t{64} << 10, ""},
                    WhenNeededCase{"ADroppedLine", false, 200, 100,
                                   "machparam: 1 line for standard error was dropped\n"}),
    ByName());

// The program starts standard error for when its thread is needed, and gives it the thread once
// the toolkit has started.
TEST(StreamWriter, AStartAtOnceGivesAWriterStartedForWhenNeededItsThread) {
  SmallPipe pipe;
  StreamWriter err(pipe.write, StreamWriter::AtBound::Drop, {}, 100);
  ASSERT_EQ(err.Start(StreamWriter::Thread::WhenNeeded), "");
  std::size_t before = ThreadsNow();
  EXPECT_EQ(err.Start(StreamWriter::Thread::AtStart), "");
  EXPECT_EQ(ThreadsNow(), before + 1);
  EXPECT_EQ(err.Start(StreamWriter::Thread::AtStart), "") << "a second start makes none";
  EXPECT_EQ(ThreadsNow(), before + 1);
}

} // namespace
