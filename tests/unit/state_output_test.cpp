// The state lines' output to a reader that stops reading: lines wait in order, are written as
// the reader makes room, and nothing waits on the reader below the bound.

#include "app/state_output.h"
#include "fake_widgetset.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Numbered lines make a lost, repeated or reordered one show in a plain comparison: Lines(3, 2)
// gives {"line":3} and {"line":4}, each with its line end.
std::string Lines(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i)
    out += "{\"line\":" + std::to_string(i) + "}\n";
  return out;
}

// A pipe that holds one page, read by the test.
struct SmallPipe {
  // An end is -1 once closed; a test that closes one itself must set this, or the destructor
  // closes the descriptor a second time.
  int read = -1;
  int write = -1;

  SmallPipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
    fcntl(write, F_SETPIPE_SZ, 4096);
    // Lets Drain stop at an empty pipe, where read returns -1, instead of blocking while the write
    // end is open.
    fcntl(read, F_SETFL, O_NONBLOCK);
  }
  ~SmallPipe() {
    if (read >= 0)
      close(read);
    if (write >= 0)
      close(write);
  }

  std::string Drain() const {
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(read, buffer, sizeof buffer)) > 0)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

  // Reads everything until the write end is closed, on a thread of its own.
  std::thread ReadToEnd(std::string& into) const {
    // Blocking again, so that an empty pipe is waited on and only the closed write end ends the
    // loop. The thread uses this object and the string, so join it before either goes.
    fcntl(read, F_SETFL, 0);
    return std::thread([this, &into] {
      char buffer[65536];
      ssize_t n;
      while ((n = ::read(read, buffer, sizeof buffer)) > 0)
        into.append(buffer, static_cast<std::size_t>(n));
    });
  }
};

TEST(LineOutput, LinesThePipeCannotTakeWaitAndFollowInOrder) {
  SmallPipe pipe;
  fake::FakeWidgetSet widgets;
  LineOutput out(pipe.write);
  for (int i = 0; i < 1000; ++i)
    out.Write(Lines(i, 1), widgets);
  EXPECT_GT(out.Waiting(), 0u) << "the pipe is full and nothing blocked";
  ASSERT_EQ(widgets.watches.size(), 1u) << "one watch while lines wait";
  EXPECT_EQ(widgets.watches[0].first, pipe.write);
  std::string got;
  bool more = true;
  // Stands in for the event loop: each Drain makes room, then the watch's callback writes on until
  // it returns false. Its last bytes are still in the pipe then, hence the Drain after the loop.
  while (more) {
    got += pipe.Drain();
    more = widgets.watches[0].second();
  }
  got += pipe.Drain();
  EXPECT_EQ(got, Lines(0, 1000));
  EXPECT_EQ(out.Waiting(), 0u);
  out.Write(Lines(1000, 1), widgets);
  EXPECT_EQ(pipe.Drain(), Lines(1000, 1)) << "written at once when there is room";
  EXPECT_EQ(widgets.watches.size(), 1u);
}

TEST(LineOutput, PastTheBoundAWriteWaitsForTheReader) {
  SmallPipe pipe;
  fake::FakeWidgetSet widgets;
  std::string got;
  std::thread reader;
  {
    LineOutput out(pipe.write, 10000);
    std::string all = Lines(0, 2000);
    // The reader must run before the write: the 2000 lines are 26890 bytes, more than the pipe's
    // 4096 and the bound's 10000 together.
    reader = pipe.ReadToEnd(got);
    out.Write(all, widgets);
    EXPECT_LE(out.Waiting(), 10000u);
  }
  // Closed only after the block, whose end destroys the output and so writes the rest; without the
  // close the reader never sees the end and join hangs.
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, Lines(0, 2000)) << "the rest written at the end";
}

TEST(LineOutput, AWidgetSetThatCannotWatchLeavesTheWaitingToTheWrite) {
  SmallPipe pipe;
  fake::FakeWidgetSet widgets;
  widgets.canWatch = false;
  std::string got;
  std::thread reader = pipe.ReadToEnd(got);
  {
    LineOutput out(pipe.write);
    out.Write(Lines(0, 500), widgets);
    EXPECT_EQ(out.Waiting(), 0u);
  }
  close(pipe.write);
  pipe.write = -1;
  reader.join();
  EXPECT_EQ(got, Lines(0, 500));
}

TEST(LineOutput, AReaderThatGoesAwayDropsTheLinesAndEndsNothing) {
  SmallPipe pipe;
  fake::FakeWidgetSet widgets;
  LineOutput out(pipe.write);
  out.Write(Lines(0, 1000), widgets);
  ASSERT_GT(out.Waiting(), 0u);
  close(pipe.read);
  pipe.read = -1;
  EXPECT_FALSE(widgets.watches.at(0).second()) << "the watch ends";
  EXPECT_EQ(out.Waiting(), 0u);
  // A later line is dropped too, and no second watch is set.
  out.Write(Lines(1000, 1), widgets);
  EXPECT_EQ(out.Waiting(), 0u);
  EXPECT_EQ(widgets.watches.size(), 1u);
}

} // namespace
