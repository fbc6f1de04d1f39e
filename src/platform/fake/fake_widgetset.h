#pragma once

// A widget set that records what the component layer asks of it and lets a test play the
// user and the toolkit: raw events go straight to the WidgetSetEvents it was given.

#include "ui/widgetset.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

class FakeWidgetSet : public ui::WidgetSet {
public:
  // How the next ShowModal answers; whileOpen runs while the dialog is "open".
  struct Answer {
    std::optional<std::size_t> button = 0; // nothing: dismissed
    std::function<void()> whileOpen;
  };

  // Set by the test before use.
  std::string executablePath = "/usr/bin/machparam";
  int ppi = 120;
  std::deque<Answer> answers;                // none left: the dialog answers 0
  std::vector<std::function<void()>> script; // RunLoop plays it until QuitLoop
  std::function<void(ui::NativeId window)> onDestroyWindow;
  std::string initializeError; // set: Initialize fails with it, as on a display out of reach

  // Recorded. Texts change only through SetText or a test writing them, as a paste would.
  std::string title;
  ui::Icon icon;
  std::map<ui::NativeId, ui::WindowSpec> windows;
  std::map<ui::NativeId, ui::EditSpec> edits;
  std::map<ui::NativeId, ui::LabelSpec> labels;
  std::map<ui::NativeId, std::string> texts;
  std::map<ui::NativeId, ui::NativeId> labelFor; // label -> the control it names
  std::vector<ui::NativeId> shown, destroyed, focusCalls, selectAllCalls;
  std::vector<std::pair<ui::NativeId, std::string>> setTextCalls;
  std::vector<ui::DialogSpec> dialogs;
  int quitCalls = 0;
  // Every call that named a window destroyed from outside, or one of its controls.
  std::vector<ui::NativeId> touchedAfterGone;

  ui::WidgetSetEvents& Events() const { return *events_; }
  ui::NativeId FocusIn(ui::NativeId window) const;

  // The user's actions, reported as a toolkit would, each event through the callback boundary
  // as a native widget set's callbacks report it.
  void MoveFocus(ui::NativeId control);
  // Press, focus, release; the release is lost when the focus move opens a dialog.
  void Click(ui::NativeId control, ui::MouseButton button = ui::MouseButton::Left);
  // Key down, then the character unless the press was consumed, then key up. Returns whether
  // the control was allowed to see the character.
  bool Press(ui::NativeId control, ui::KeyEvent key, std::optional<char32_t> character);
  bool PressEnter(ui::NativeId control, unsigned modifiers = 0);
  // Another program destroys the window: it and its controls are gone, and reported so.
  void DestroyFromOutside(ui::NativeId window);

  std::string ExecutablePath() override { return executablePath; }
  void Initialize(ui::WidgetSetEvents& events, const std::string& title,
                  const ui::Icon& icon) override;
  int ScreenPPI() override { return ppi; }
  ui::NativeId CreateWindow(const ui::WindowSpec& spec) override;
  ui::NativeId CreateEdit(ui::NativeId window, const ui::EditSpec& spec) override;
  ui::NativeId CreateLabel(ui::NativeId window, const ui::LabelSpec& spec) override;
  void SetLabelFor(ui::NativeId label, ui::NativeId control) override;
  void DestroyWindow(ui::NativeId window) override;
  void ShowWindow(ui::NativeId window) override;
  void SetClientSize(ui::NativeId window, int width, int height) override;
  void SetBounds(ui::NativeId control, const ui::Rect& bounds, int room) override;
  std::string GetText(ui::NativeId control) override;
  void SetText(ui::NativeId control, const std::string& text) override;
  void SelectAll(ui::NativeId control) override;
  // Moves the focus at once and reports it, as GTK does.
  void Focus(ui::NativeId control) override;
  std::optional<std::size_t> ShowModal(const ui::DialogSpec& spec) override;
  void RunLoop() override;
  void QuitLoop() override;

private:
  void Touch(ui::NativeId id);

  ui::WidgetSetEvents* events_ = nullptr;
  std::vector<ui::NativeId> gone_; // windows destroyed from outside
  ui::NativeId next_ = 1;
  bool quit_ = false;
  std::map<ui::NativeId, ui::NativeId> windowOf_;
  std::map<ui::NativeId, ui::NativeId> focus_; // per window
};

// Called on every widget set that ui::CreateNativeWidgetSet makes, before the component layer
// uses it, so that a test can set up the one the program's application object gets.
inline std::function<void(FakeWidgetSet&)> onCreate;

} // namespace fake
