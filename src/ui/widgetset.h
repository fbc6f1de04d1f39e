#pragma once

// The narrow interface between the component layer and a native widget set. A widget set only
// translates: it creates native things, reports raw events upward and carries out what it is
// told. Every rule about when something happens lives above this interface.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using NativeId = int;
inline constexpr NativeId NoNative = -1;

struct Rect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const Rect&) const = default;
};

enum class Key { Other, Enter, Escape, Tab, A };

enum class MouseButton { Left, Middle, Right };

enum Modifier : unsigned { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

struct KeyEvent {
  Key key = Key::Other;
  unsigned modifiers = 0;
};

struct FontSpec {
  std::uint32_t color = 0; // 0xRRGGBB
  bool variablePitch = false;
  bool draftQuality = false;
};

struct WindowSpec {
  std::string caption;
  Rect client; // Left/Top place the client area on the screen
  bool toolWindow = false;
};

struct EditSpec {
  Rect bounds; // Height is ignored: a text field is as high as its font needs
  std::string text;
  bool numbersOnly = false;
  // The most it may need: the room below its top in the client area, whatever the fonts.
  int maxHeight = 0;
};

struct LabelSpec {
  Rect bounds;
  std::string caption;
  bool ownFont = false;
  FontSpec font;
  // How wide the caption may draw from the label's left: never into another control. A widget
  // set whose static control clips at its own width, with the font the design was made for,
  // keeps to bounds.Width.
  int room = 0;
};

enum class DialogIcon { None, Error };

struct DialogSpec {
  std::string title;
  std::string text; // the whole text, literal, for assistive technology; "\n" breaks lines
  DialogIcon icon = DialogIcon::None;
  std::vector<std::string> buttons; // "&" marks the mnemonic, "&&" is a literal "&"
  std::size_t defaultButton = 0;
  std::size_t cancelButton = 0; // what the dialog answers when it is dismissed
  NativeId owner = NoNative;    // the window the dialog belongs to; NoNative: none
  std::string shown;            // what the dialog shows of the text (ShownText)
};

struct Icon {
  // The application icon as the build stores it with the executable (ResourceKind::Icon):
  // a PNG image on Linux, an icon group's directory on Windows; empty for none.
  std::string_view image;
};

// Raw events, reported by the widget set on the GUI thread.
class WidgetSetEvents {
public:
  virtual ~WidgetSetEvents() = default;
  // Returns true when the native control must not see the key press.
  virtual bool KeyDown(NativeId control, KeyEvent event) = 0;
  virtual void KeyUp(NativeId control, KeyEvent event) = 0;
  // The character a key press produces, or one of those an input method composed and commits;
  // returns false when the control must not see it.
  virtual bool Char(NativeId control, char32_t character) = 0;
  // The window's focus went to `to` (NoNative: to nothing). The focus coming back to the
  // control that had it may be reported again; that is no move.
  virtual void FocusMoved(NativeId window, NativeId to) = 0;
  virtual void ActiveChanged(NativeId window, bool active) = 0;
  // The control that has the window's focus, or had it when the window was last active
  // (NoNative: none): where a widget set puts the focus back when the window is activated.
  virtual NativeId FocusedControl(NativeId window) = 0;
  virtual void ButtonDown(NativeId control, MouseButton button) = 0;
  virtual void ButtonUp(NativeId control, MouseButton button) = 0;
  virtual void CloseRequested(NativeId window) = 0;
  // The window is gone without being told to go (another program or the window manager
  // destroyed it). Its id and its controls' are no longer valid: nothing is asked of them,
  // DestroyWindow included.
  virtual void WindowDestroyed(NativeId window) = 0;
  // The density text is drawn at changed while the program runs (the desktop's settings).
  virtual void DensityChanged(int ppi) = 0;
};

// Every raw event let through and otherwise ignored: the base of a program that handles only a
// few of them (a test program of a widget set), so that a new raw event is added here alone.
class IgnoredEvents : public WidgetSetEvents {
public:
  bool KeyDown(NativeId, KeyEvent) override { return false; }
  void KeyUp(NativeId, KeyEvent) override {}
  bool Char(NativeId, char32_t) override { return true; }
  void FocusMoved(NativeId, NativeId) override {}
  void ActiveChanged(NativeId, bool) override {}
  NativeId FocusedControl(NativeId) override { return NoNative; }
  void ButtonDown(NativeId, MouseButton) override {}
  void ButtonUp(NativeId, MouseButton) override {}
  void CloseRequested(NativeId) override {}
  void WindowDestroyed(NativeId) override {}
  void DensityChanged(int) override {}
};

class WidgetSet {
public:
  virtual ~WidgetSet() = default;

  virtual std::string ExecutablePath() = 0;
  // Connects to the display; throws std::runtime_error when that is impossible. From then on
  // the end of the display connection and the signals that ask the program to end (where the
  // platform has them) end the program through ui/program_end.h.
  virtual void Initialize(WidgetSetEvents& events, const std::string& title, const Icon& icon) = 0;
  // The density text is drawn at, in pixels per inch; DensityChanged says when it changes.
  virtual int ScreenPPI() = 0;

  virtual NativeId CreateWindow(const WindowSpec& spec) = 0;
  virtual NativeId CreateEdit(NativeId window, const EditSpec& spec) = 0;
  virtual NativeId CreateLabel(NativeId window, const LabelSpec& spec) = 0;
  // Ties a label to the control it names, so that assistive technology announces the control
  // by the label's caption.
  virtual void SetLabelFor(NativeId label, NativeId control) = 0;
  // Stops all event reports for the window and its controls, then destroys them.
  virtual void DestroyWindow(NativeId window) = 0;
  virtual void ShowWindow(NativeId window) = 0;
  // Lays a window out again: the size of its client area, where it stays; a control's place
  // and size (a field's height as in CreateEdit), and its room: a label's as LabelSpec::room,
  // a field's as EditSpec::maxHeight.
  virtual void SetClientSize(NativeId window, int width, int height) = 0;
  virtual void SetBounds(NativeId control, const Rect& bounds, int room) = 0;

  virtual std::string GetText(NativeId control) = 0;
  // Replaces the text and leaves the caret at its start.
  virtual void SetText(NativeId control, const std::string& text) = 0;
  virtual void SelectAll(NativeId control) = 0;
  virtual void Focus(NativeId control) = 0;

  // Runs a modal dialog over every window of the application; returns the index of the button
  // chosen, or nothing when the dialog was dismissed (Escape, the close box).
  virtual std::optional<std::size_t> ShowModal(const DialogSpec& spec) = 0;

  virtual void RunLoop() = 0;
  virtual void QuitLoop() = 0;
};

// The build's native widget set.
std::unique_ptr<WidgetSet> CreateNativeWidgetSet();

} // namespace ui
