#pragma once

#include "ui/form.h"
#include "ui/widgetset.h"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// When set, a window class derived from TForm cannot be created without a form description.
extern bool RequireDerivedFormResource;

class EResNotFound : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The file name of a path without directory and extension.
std::string TitleFromPath(std::string_view path);

// The application object: start-up switches, window creation, the event loop, and every rule
// about which raw event becomes which component event.
class TApplication : private WidgetSetEvents {
public:
  using WidgetSetFactory = std::function<std::unique_ptr<WidgetSet>()>;
  explicit TApplication(WidgetSetFactory factory = CreateNativeWidgetSet);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication() override;

  bool Scaled = false;

  void Initialize();
  const std::string& Title() const { return title_; }
  WidgetSet& Widgets() const { return *widgets_; }

  // Builds a window of class T from the description named T::ClassName into reference; the
  // first window becomes the main window. On failure the half-built window is destroyed and
  // reference reset before the error propagates.
  template <class T> void CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    reference = form.get();
    try {
      Build(*form, T::ClassName);
    } catch (...) {
      reference = nullptr;
      throw;
    }
    forms_.push_back(Owned{std::move(form), [&reference] { reference = nullptr; }});
  }

  // Shows the main window and processes events until Terminate; then destroys the windows,
  // the last created first.
  void Run();
  void Terminate();

  void MessageBox(const std::string& text);
  // The report of an error that left an event handler: OK carries on, Abort terminates.
  void ShowException(const std::exception& error);
  // The report of a failure that ends the program, such as a start-up that cannot be
  // completed: one line on standard error and, on Windows, a message box with the title.
  void ReportFatal(const std::string& text) const;

private:
  struct Owned {
    std::unique_ptr<TForm> form;
    std::function<void()> resetReference;
  };

  void Build(TForm& form, std::string_view className);
  // Runs a modal dialog with the application title; returns the button chosen.
  std::size_t ShowDialog(const std::string& text, DialogIcon icon,
                         std::vector<std::string> buttons);
  TControl* ControlOf(NativeId id) const;
  TEdit* EditOf(NativeId id) const;
  TForm* FormOf(NativeId window) const;
  void FocusNextTabStop(TEdit& from, bool backward);
  void EditingDone(TEdit& edit);
  void Guarded(const std::function<void()>& handler);

  bool KeyDown(NativeId control, KeyEvent event) override;
  void KeyUp(NativeId control, KeyEvent event) override;
  bool Char(NativeId control, char32_t character) override;
  void FocusMoved(NativeId window, NativeId to) override;
  void ActiveChanged(NativeId window, bool active) override;
  NativeId FocusedControl(NativeId window) override;
  void ButtonDown(NativeId control, MouseButton button) override;
  void ButtonUp(NativeId control, MouseButton button) override;
  void CloseRequested(NativeId window) override;
  void WindowDestroyed(NativeId window) override;
  void DensityChanged(int ppi) override;

  WidgetSetFactory factory_;
  std::unique_ptr<WidgetSet> widgets_;
  std::string title_;
  std::vector<Owned> forms_;
  bool destroying_ = false;
  NativeId activeWindow_ = NoNative;
  NativeId focused_ = NoNative;
  std::map<NativeId, NativeId> focusIn_; // per window: the control that has its focus
  NativeId enterDownIn_ = NoNative;
  // The button press under way and the field it is moving the focus into (NoNative: none, or
  // the press is on the field that has the focus). The field's text is selected as the left
  // button is released, or at once when a dialog opened while the focus arrived (the handler
  // of the field it left raised it) and took the release with it.
  struct Click {
    NativeId entering = NoNative;
    MouseButton button = MouseButton::Left;
    // A dialog opened while the focus moved (set by every dialog; FocusMoved reads and keeps it
    // for a move it interrupted itself).
    bool interrupted = false;
  };
  Click click_;
};

extern TApplication Application;

// A modal message with the application title and one OK button.
void ShowMessage(const std::string& text);

} // namespace ui
