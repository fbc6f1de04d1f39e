#pragma once

// A reference model of the parameter window, written as a state machine from the window's
// rules as they are stated, apart from the component layer: the state is what the rules speak
// of (whether the loop runs, whether the window is active, where the focus is, which field
// holds an Enter press, the mouse press under way and whether a dialog has taken its release,
// the dialog open and the parameter record), and every raw event is one stimulus that moves it.
// What it does to the window it asks of its World (focus, text, selection, dialogs, the end of
// the loop), as the program asks its widget set.

#include "events_world.h"

#include <cstdint>
#include <string>

namespace fuzz {

// One raw event, as the state machine takes it.
struct Stimulus {
  enum class Kind {
    KeyPress,
    KeyRelease,
    Character,
    FocusArrival, // the toolkit says where the focus now is
    Activation,   // the window became active (on) or inactive
    MousePress,
    MouseRelease,
    CloseBox,
  };
  Kind kind = Kind::KeyPress;
  Ctl where = Ctl::None;
  ui::KeyEvent key;
  char32_t character = 0;
  bool on = false;
  ui::MouseButton button = ui::MouseButton::Left;
};

// The window's state as its rules describe it.
struct WindowState {
  enum class Loop { Running, Over };
  // A mouse button pressed on a field that did not have the focus: the press that enters it.
  // Held until its release reaches the field; Swallowed once a dialog opened while it was
  // held, since the release then goes to the dialog.
  enum class Press { NoPress, Held, Swallowed };
  enum class Dialog { NoDialog, Message, Report };

  Loop loop = Loop::Running;
  bool windowActive = false;
  Ctl focus = Ctl::None;
  Ctl enterHeldIn = Ctl::None;
  Press press = Press::NoPress;
  Ctl pressField = Ctl::None;
  ui::MouseButton pressButton = ui::MouseButton::Left;
  Dialog dialog = Dialog::NoDialog;

  struct Record {
    std::int32_t poleCount = 0;
    std::int32_t comPort = 0;
    std::int32_t speed = 0;
    std::int32_t mode = 0;
    double frequency = 0.0;
  } record;
};

class Model : public Side {
public:
  explicit Model(World& world) : world_(world) {}

  // The window opens: the focus goes to the first tab stop, COM.
  void Open();
  // Takes one stimulus; for a key press, whether the window keeps the key from the field, for
  // a character, whether the field may see it.
  bool Take(const Stimulus& s);
  const WindowState& State() const { return state_; }

  bool KeyDown(Ctl control, ui::KeyEvent event) override;
  void KeyUp(Ctl control, ui::KeyEvent event) override;
  bool Char(Ctl control, char32_t character) override;
  void FocusMoved(Ctl to) override;
  void ActiveChanged(bool active) override;
  void ButtonDown(Ctl control, ui::MouseButton button) override;
  void ButtonUp(Ctl control, ui::MouseButton button) override;
  void CloseRequested() override;

private:
  bool OnKeyPress(Ctl field, ui::KeyEvent key);
  void OnKeyRelease(Ctl field, ui::KeyEvent key);
  bool OnCharacter(Ctl field, char32_t c);
  void OnFocusArrival(Ctl to);
  void OnMousePress(Ctl target, ui::MouseButton button);
  void OnMouseRelease(Ctl target, ui::MouseButton button);

  // A finished edit of a field and what its rule does.
  void Finished(Ctl field);
  void PoleCountRule();
  void PortRule();
  // A modal dialog: while it is open a held press loses its release. The answer's index.
  std::size_t Modal(WindowState::Dialog which, const std::string& text);
  void Line();
  void Stop();

  World& world_;
  WindowState state_;
};

} // namespace fuzz
