// The program body as the program runs it, on the fake widget set. The case runs in a child
// process: the body uses the program's one application object, and the last step of the
// order, the release of Dfeld, happens only as the process ends.

#include "app/main.h"
#include "platform/fake/fake_widgetset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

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

} // namespace
