// The program body as the program runs it, on the fake widget set. The case runs in a child
// process: the body uses the program's one application object, and the last step of the
// order, the release of Dfeld, happens only as the process ends.

#include "app/main.h"
#include "platform/fake/fake_widgetset.h"
#include "ui/stream_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// The program started with no arguments.
int RunProgramBody() {
  char name[] = "machparam";
  char* argv[] = {name, nullptr};
  return ProgramBody(1, argv);
}

const void* watchedDfeld = nullptr;
bool windowDestroyed = false;

void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

void Release(void* p) {
  if (p && p == watchedDfeld)
    std::fputs(windowDestroyed ? "Dfeld released after the window\n"
                               : "Dfeld released while the window exists\n",
               stderr);
  std::free(p);
}

} // namespace

// Replaced so that the release of Dfeld can be seen; otherwise as the library's.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  Release(p);
}

void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}

// The library's nothrow forms are replaced as well: a sanitizer's own would hand the deletes
// above memory from another allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}

namespace {

void RunTheProgram() {
  Say(Dfeld ? "Dfeld exists before the body" : "no Dfeld before the body");
  watchedDfeld = Dfeld;
  fake::onCreate = [](fake::FakeWidgetSet& ws) {
    Say(ui::RequireDerivedFormResource && ui::Application.Scaled
            ? "initialise after both switches"
            : "initialise before the switches");
    ws.executablePath = "/opt/machine/bin/machparam";
    ws.ppi = 96;
    ws.onDestroyWindow = [](ui::NativeId) {
      windowDestroyed = true;
      Say(Dfeld ? "window destroyed, Dfeld alive" : "window destroyed after Dfeld");
    };
    ws.script = {[&ws] {
      const ui::Rect& client = ws.windows.at(Form1->Handle()).client;
      bool focus = ws.FocusIn(Form1->Handle()) == Form1->EditCom->Handle();
      Say("loop: Form1 " + std::to_string(client.Width) + "x" + std::to_string(client.Height) +
          (focus ? ", focus in EditCom" : ", focus elsewhere") +
          (ws.icon.image.empty() ? ", no icon" : ", icon loaded") + ", title " + ws.title);
      ws.Events().CloseRequested(Form1->Handle());
    }};
  };
  int code = RunProgramBody();
  Say("body returned " + std::to_string(code) + (Form1 ? ", Form1 still set" : ", Form1 reset"));
  std::exit(code);
}

TEST(StartupDeathTest, RunsInOrderAndShutsDownInReverse) {
  EXPECT_EXIT(RunTheProgram(), testing::ExitedWithCode(0),
              "Dfeld exists before the body\n"
              "initialise after both switches\n"
              "loop: Form1 505x613, focus in EditCom, icon loaded, title machparam\n"
              "window destroyed, Dfeld alive\n"
              "body returned 0, Form1 reset\n"
              "Dfeld released after the window\n");
}

std::size_t Threads() {
  std::size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// The toolkit starts while the program is one thread, as the C library's allocator is fastest
// then; the threads of the ends run by the time the window does.
TEST(StartupDeathTest, TheToolkitStartsBeforeTheProgramsThreads) {
  auto start = [] {
    fake::onCreate = [](fake::FakeWidgetSet& ws) {
      Say(std::to_string(Threads()) + " thread(s) as the toolkit starts");
      ws.executablePath = "/opt/machine/bin/machparam";
      ws.script = {[&ws] {
        Say(std::to_string(Threads()) + " thread(s) with the window");
        ws.Events().CloseRequested(Form1->Handle());
      }};
    };
    std::exit(RunProgramBody());
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(0),
              "^1 thread\\(s\\) as the toolkit starts\n4 thread\\(s\\) with the window\n$");
}

// A start-up that cannot be completed is reported with the application title; the body
// fails.
TEST(StartupDeathTest, AFailedStartIsReportedInOneLineAndFails) {
  auto start = [] {
    fake::onCreate = [](fake::FakeWidgetSet& ws) {
      ws.executablePath = "/opt/machine/bin/machparam";
      ws.initializeError = "cannot open display :9";
    };
    std::exit(RunProgramBody());
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(1), "^machparam: cannot open display :9\n$");
}

// Started with standard output closed: the window's first file is not taken for it, so no
// record can reach the display connection; a write to a reader that has gone fails rather than
// ending the program unsaid.
TEST(StartupDeathTest, StandardStreamsAreGuardedAndAGoneReaderIsAnError) {
  auto start = [] {
    int reader[2];
    if (pipe(reader) != 0 || close(reader[0]) != 0 || close(STDOUT_FILENO) != 0)
      std::exit(98);
    fake::onCreate = [fd = reader[1]](fake::FakeWidgetSet& ws) {
      ws.executablePath = "/opt/machine/bin/machparam";
      ws.script = {[&ws, fd] {
        struct stat out {};
        struct stat null {};
        bool guarded = fstat(STDOUT_FILENO, &out) == 0 && stat("/dev/null", &null) == 0 &&
                       out.st_rdev == null.st_rdev && S_ISCHR(out.st_mode);
        Say(guarded ? "standard output on /dev/null" : "standard output elsewhere");
        bool failed = write(fd, "x", 1) == -1 && errno == EPIPE;
        Say(failed ? "a write to a gone reader fails" : "the write did not fail");
        ws.Events().CloseRequested(Form1->Handle());
      }};
    };
    std::exit(RunProgramBody());
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(0),
              "^standard output on /dev/null\na write to a gone reader fails\n$");
}

// However the window ends, the records still waiting come first: a reader that takes none of
// them holds up the end for the patience, then they are counted.
TEST(StartupDeathTest, TheRecordsStillWaitingAtTheEndAreWrittenOrCounted) {
  auto start = [] {
    int reader[2];
    if (pipe(reader) != 0 || dup2(reader[1], STDOUT_FILENO) != STDOUT_FILENO)
      std::exit(98);
    fake::onCreate = [](fake::FakeWidgetSet& ws) {
      ws.executablePath = "/opt/machine/bin/machparam";
      ws.script = {[&ws] {
        // More than the pipe holds, so that some wait when the window closes.
        for (int i = 0; i < 2000; ++i)
          StateOutput().Write(StateLine(MachineParameters) + "\n");
        ws.Events().CloseRequested(Form1->Handle());
      }};
    };
    std::_Exit(RunProgramBody());
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(1),
              "machparam: [0-9]+ records were not delivered to standard output: its reader "
              "took nothing for 5 seconds\n$");
}

// Without the threads it needs the program does not start: one line, status 1. The limit on
// threads is not enforced for root, who runs the case as nobody; the leak checker's own thread
// could not start at the exit either, so the case ends without it.
TEST(StartupDeathTest, WithoutThreadsTheStartFailsInOneLine) {
  auto limited = [] {
    rlimit none{0, 0};
    return (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) &&
           setrlimit(RLIMIT_NPROC, &none) == 0;
  };
  auto probe = [&] {
    if (!limited())
      std::_Exit(2);
    try {
      std::thread([] {}).join();
    } catch (const std::system_error&) {
      std::_Exit(0);
    }
    std::_Exit(1);
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    probe();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    GTEST_SKIP() << "no thread limit can be set here";
  auto start = [&] {
    if (!limited())
      std::exit(98);
    fake::onCreate = [](fake::FakeWidgetSet& ws) {
      ws.executablePath = "/opt/machine/bin/machparam";
    };
    std::_Exit(RunProgramBody());
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(1),
              "^machparam: cannot start the thread that writes standard error: Resource "
              "temporarily unavailable\n$");
}

} // namespace
