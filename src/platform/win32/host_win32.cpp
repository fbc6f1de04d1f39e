#include "ui/host.h"

#include "platform/win32/text_win32.h"

#include <windows.h>

namespace ui {

void ShowFatalError(const std::string& title, const std::string& text) {
  // A GUI program has no console: without the box nobody would see the line. Task-modal, so
  // that the program's windows take no input while it is shown.
  MessageBoxW(nullptr, win32::Widen(text).c_str(), win32::Widen(title).c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

bool ShowAnswerWithoutStream(const std::string& title, const std::string& text, bool error) {
  MessageBoxW(nullptr, win32::Widen(text).c_str(), win32::Widen(title).c_str(),
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION) | MB_TASKMODAL);
  return true;
}

} // namespace ui

// A pipe's room cannot be asked for without a read: an end waits for standard error's reader
// at most the patience from the last progress.
bool stdio::Writable(int) {
  return true;
}

// A Windows program is asked to end through its windows, on the window's thread; a failed
// write is an error without any signal.
namespace ends {

void Prepare() {}

std::string StartWatcher() {
  return {};
}

void WatchConnection(int, std::function<void()>) {}

} // namespace ends
