#pragma once

// The user and the toolkit around the parameter window, as the event fuzzer plays them: actions
// decoded from the input bytes, turned into raw widget-set events the way a toolkit reports
// them, native text fields (text, caret, whole-text selection) and modal dialogs answered from
// the input. One World serves the program, another the model of its rules, so that both see
// the same events and the same answers.

#include "ui/widgetset.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The window's controls by role. Area is the empty client area, a click target only.
enum class Ctl { None, X1, Com, LabelX1, LabelCom, Area };

inline bool IsField(Ctl c) {
  return c == Ctl::X1 || c == Ctl::Com;
}
std::string NameOf(Ctl c);
// A character as a reader wants to see it: 'a', '\r', U+20AC.
std::string CharName(char32_t c);
std::string KeyName(ui::KeyEvent key);
// A text in double quotation marks, control characters and bytes above 126 escaped.
std::string Quoted(std::string_view text);

// The raw events of the window, its controls named by role.
class Side {
public:
  virtual ~Side() = default;
  virtual bool KeyDown(Ctl control, ui::KeyEvent event) = 0;
  virtual void KeyUp(Ctl control, ui::KeyEvent event) = 0;
  virtual bool Char(Ctl control, char32_t character) = 0;
  virtual void FocusMoved(Ctl to) = 0;
  virtual void ActiveChanged(bool active) = 0;
  virtual void ButtonDown(Ctl control, ui::MouseButton button) = 0;
  virtual void ButtonUp(Ctl control, ui::MouseButton button) = 0;
  virtual void CloseRequested() = 0;
};

// One thing the user does (or the toolkit on its own, like moving the focus).
struct Action {
  // In the order of the input's codes: an action's first byte modulo the number of kinds.
  enum class Kind {
    KeyDown,  // the key alone, to the focused field
    KeyUp,    // the release alone, to the focused field
    Char,     // a character alone, as an input method commits it
    Press,    // down, the key's character unless the press was consumed, up
    Type,     // a digit or backspace: down, character, up
    FocusTo,  // the toolkit moves the focus (to a field or to nothing)
    Activate, // the window becomes active
    Deactivate,
    Click, // a mouse button pressed and released on a control or the empty area
    Close, // the close box
    Paste, // Shift+Insert with a text on the clipboard
    Caret, // Home or End: the caret moves, the selection goes
  };
  Kind kind = Kind::KeyDown;
  ui::KeyEvent key;
  char32_t character = 0;
  Ctl target = Ctl::None;
  // Activate, and a click into an inactive window: the focus is reported again on activation.
  bool refocus = false;
  // Click: the button is released over the field after a dialog answered by the keyboard.
  bool releaseAfterDialog = false;
  bool toStart = false;                           // Caret: Home, else End
  ui::MouseButton button = ui::MouseButton::Left; // Click
  std::string text;                               // Paste
};

std::string Describe(const Action& action);

// The toolkit's habits that vary between widget sets, chosen once for an input.
struct Style {
  // GTK reports a focus move once the event that caused it is done; Win32 at once.
  bool deferredFocus = false;
};

// The input: a style byte, then two bytes per action; a dialog that opens takes the next byte
// as its answer.
class Input {
public:
  Input(const std::uint8_t* data, std::size_t size);
  Style StyleOf() const { return style_; }
  std::optional<Action> NextAction();
  std::optional<std::uint8_t> NextByte();

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  Style style_;
};

// A native single-line text field: its text, the caret and whether the whole text is selected.
struct NativeField {
  std::string text;
  std::size_t caret = 0; // a byte offset
  bool selected = false;

  void SelectAll();
  // Replaces the text and leaves the caret at its start.
  void SetText(std::string t);
  void PlaceCaret(std::size_t at);
  // A character the field was allowed to see, as the native field applies it.
  void Type(char32_t c);
  void Insert(std::string_view s);
  bool operator==(const NativeField&) const = default;
};

// What one side did during an action: the effects are compared between the program and the
// model; the trace also holds the raw events, for the reader of a finding.
struct Record {
  std::vector<std::string> effects;
  std::vector<std::string> trace;
};

class World {
public:
  using AnswerSource = std::function<std::optional<std::uint8_t>()>;
  explicit World(Style style);

  void Attach(Side& side) { side_ = &side; }
  void SetAnswers(AnswerSource answers) { answers_ = std::move(answers); }
  void Play(const Action& action);

  // What the component layer asks of the toolkit.
  void Focus(Ctl control);
  const std::string& Text(Ctl field) const { return Field(field).text; }
  void SetText(Ctl field, const std::string& text) { Field(field).SetText(text); }
  void SelectAll(Ctl field) { Field(field).SelectAll(); }
  std::size_t ShowModal(const ui::DialogSpec& spec);
  void Quit();

  void Effect(std::string what);
  void Trace(std::string what) { record.trace.push_back(std::move(what)); }
  NativeField& Field(Ctl field) { return field == Ctl::X1 ? x1 : com; }
  const NativeField& Field(Ctl field) const { return field == Ctl::X1 ? x1 : com; }

  Ctl focus = Ctl::None;
  bool active = false;
  bool quit = false;
  int modalDepth = 0;
  NativeField x1{"2"};
  NativeField com{"1"};
  Record record;

private:
  // A raw event; once the outermost one is done, the events it left pending are reported.
  void Raw(const std::function<void()>& report);
  void ReportFocus(Ctl to);
  void SetActive(bool on, bool refocus);
  bool Keyboard() const { return active && IsField(focus); }
  bool KeyDown(ui::KeyEvent key);
  void KeyUp(ui::KeyEvent key);
  void Char(char32_t c);
  void Press(ui::KeyEvent key, std::optional<char32_t> character);
  void Click(const Action& action);

  Style style_;
  Side* side_ = nullptr;
  AnswerSource answers_;
  int rawDepth_ = 0;
  std::vector<Ctl> pendingFocus_;
  std::vector<ui::Key> pendingReleases_;
  std::size_t dialogs_ = 0;
  bool lastAnswerByKeyboard_ = false;
};

} // namespace fuzz
