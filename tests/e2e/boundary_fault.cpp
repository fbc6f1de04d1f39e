// A test program: one empty window of the build's native widget set whose close request fails
// with an error that no handler reports, so that the end-to-end tests see what the widget
// set's callback boundary makes of it. It is built for the tests only; the shipped program
// has no such fault in it.

#include "ui/widgetset.h"

#include <stdexcept>

namespace {

class Events final : public ui::WidgetSetEvents {
  bool KeyDown(ui::NativeId, ui::KeyEvent) override { return false; }
  void KeyUp(ui::NativeId, ui::KeyEvent) override {}
  bool Char(ui::NativeId, char32_t) override { return true; }
  void FocusMoved(ui::NativeId, ui::NativeId) override {}
  void ActiveChanged(ui::NativeId, bool) override {}
  void ButtonDown(ui::NativeId) override {}
  void ButtonUp(ui::NativeId) override {}
  void CloseRequested(ui::NativeId) override { throw std::runtime_error("injected fault"); }
};

} // namespace

int main() {
  auto widgets = ui::CreateNativeWidgetSet();
  Events events;
  widgets->Initialize(events, "machparam", {});
  ui::NativeId window = widgets->CreateWindow({"", {381, 243, 200, 100}, false});
  widgets->ShowWindow(window);
  widgets->RunLoop();
  return 0;
}
