// A test program of the build's native widget set with faults the shipped program does not
// have, so that the end-to-end tests see how the widget set reports them: one empty window
// whose close request fails with an error that no handler reports (the callback boundary),
// and with --twice a second widget set started in the same program, a start the system
// refuses on Windows, where the window classes exist already; with --bad-icon the application
// icon it is handed is no image.

#include "ui/reports.h"
#include "ui/widgetset.h"

#include <stdexcept>
#include <string_view>

namespace {

class Events final : public ui::IgnoredEvents {
  void CloseRequested(ui::NativeId) override { throw std::runtime_error("injected fault"); }
};

} // namespace

int main(int argc, char** argv) {
  try {
    Events events;
    auto widgets = ui::CreateNativeWidgetSet();
    std::string_view option = argc > 1 ? argv[1] : "";
    widgets->Initialize(events, "machparam",
                        {option == "--bad-icon" ? "not an image" : std::string_view()});
    if (option == "--twice")
      ui::CreateNativeWidgetSet()->Initialize(events, "machparam", {});
    ui::NativeId window = widgets->CreateWindow({"", {381, 243, 200, 100}, false});
    widgets->ShowWindow(window);
    widgets->RunLoop();
  } catch (...) {
    ui::ReportFatalError("machparam", ui::CurrentExceptionText());
    return 1;
  }
  return 0;
}
