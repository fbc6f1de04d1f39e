#include "ui/ends.h"
#include "ui/host.h"

#include "platform/win32/message_box_win32.h"
#include "platform/win32/text_win32.h"

#include <windows.h>

// msvcrt's parse of the wide command line: shell32's CommandLineToArgvW would bring a large
// DLL and its dependencies into every start.
extern "C" {
struct StartupInfo {
  int newMode;
};
int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                   StartupInfo* startup);
}

namespace ui {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // The run time's own parse of the UTF-16 command line, the one main's argv is made from.
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo startup{};
  if (__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || !wide)
    return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(win32::Narrow(wide[i]));
  return arguments;
}

void ShowFatalError(const std::string& title, const std::string& text) {
  // A GUI program has no console: without the box nobody would see the line. Task-modal, so
  // that the program's windows take no input while it is shown.
  win32::MessageBoxFittingTitle(win32::Widen(text), win32::Widen(title),
                                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

bool ShowAnswerWithoutStream(const std::string& title, const std::string& text, bool error) {
  win32::MessageBoxFittingTitle(win32::Widen(text), win32::Widen(title),
                                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION) | MB_TASKMODAL);
  return true;
}

} // namespace ui

// A Windows program is asked to end through its windows, on the window's thread; a failed
// write is an error without any signal.
namespace ends {

void Prepare() {}

std::string StartWatcher() {
  return {};
}

void WatchConnection(int, std::function<void()>) {}

} // namespace ends
