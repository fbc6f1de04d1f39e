#include "events_model.h"

#include "int_text_reference.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace fuzz {

namespace {

// The application title: the executable's file name without directory and extension (the
// fake widget set runs as /usr/bin/machparam).
const char* const kTitle = "machparam";
const char* const kNotANumber = "Fehler: keine Zahl eingegeben";

using Press = WindowState::Press;
using Dialog = WindowState::Dialog;

} // namespace

void Model::Open() {
  // EditPolzahl is no tab stop; EditCom is the first that is.
  world_.Focus(Ctl::Com);
}

// The Side's events, each as one stimulus.
namespace {
Stimulus Of(Stimulus::Kind kind, Ctl where) {
  Stimulus s;
  s.kind = kind;
  s.where = where;
  return s;
}
} // namespace

bool Model::KeyDown(Ctl control, ui::KeyEvent event) {
  Stimulus s = Of(Stimulus::Kind::KeyPress, control);
  s.key = event;
  return Take(s);
}
void Model::KeyUp(Ctl control, ui::KeyEvent event) {
  Stimulus s = Of(Stimulus::Kind::KeyRelease, control);
  s.key = event;
  Take(s);
}
bool Model::Char(Ctl control, char32_t character) {
  Stimulus s = Of(Stimulus::Kind::Character, control);
  s.character = character;
  return Take(s);
}
void Model::FocusMoved(Ctl to) {
  Take(Of(Stimulus::Kind::FocusArrival, to));
}
void Model::ActiveChanged(bool active) {
  Stimulus s = Of(Stimulus::Kind::Activation, Ctl::None);
  s.on = active;
  Take(s);
}
void Model::ButtonDown(Ctl control, ui::MouseButton button) {
  Stimulus s = Of(Stimulus::Kind::MousePress, control);
  s.button = button;
  Take(s);
}
void Model::ButtonUp(Ctl control, ui::MouseButton button) {
  Stimulus s = Of(Stimulus::Kind::MouseRelease, control);
  s.button = button;
  Take(s);
}
void Model::CloseRequested() {
  Take(Of(Stimulus::Kind::CloseBox, Ctl::None));
}

bool Model::Take(const Stimulus& s) {
  using Kind = Stimulus::Kind;
  if (state_.loop == WindowState::Loop::Over)
    // Nothing of the window runs any more; a character is no longer filtered.
    return s.kind == Kind::Character;
  switch (s.kind) {
  case Kind::KeyPress:
    return OnKeyPress(s.where, s.key);
  case Kind::KeyRelease:
    OnKeyRelease(s.where, s.key);
    return false;
  case Kind::Character:
    return OnCharacter(s.where, s.character);
  case Kind::FocusArrival:
    OnFocusArrival(s.where);
    return false;
  case Kind::Activation:
    state_.windowActive = s.on;
    return false;
  case Kind::MousePress:
    OnMousePress(s.where, s.button);
    return false;
  case Kind::MouseRelease:
    OnMouseRelease(s.where, s.button);
    return false;
  case Kind::CloseBox:
    // Closing the window ends the loop; no edit is finished by it.
    Stop();
    return false;
  }
  return false;
}

bool Model::OnKeyPress(Ctl field, ui::KeyEvent key) {
  const bool ctrl = (key.modifiers & ui::ModCtrl) != 0;
  const bool alt = (key.modifiers & ui::ModAlt) != 0;
  if (key.key == ui::Key::Tab) {
    // The window's one tab stop is COM: from there Tab and Shift+Tab stay, from X1 they go
    // to it. Either way the field never sees the key.
    if (field == Ctl::X1)
      world_.Focus(Ctl::Com);
    return true;
  }
  if (key.key == ui::Key::Enter)
    state_.enterHeldIn = field;
  // Ctrl+A selects the whole text; Ctrl with Alt is AltGr, which types.
  if (key.key == ui::Key::A && ctrl && !alt)
    world_.SelectAll(field);
  return false;
}

void Model::OnKeyRelease(Ctl field, ui::KeyEvent key) {
  if (key.key != ui::Key::Enter)
    return;
  // Enter finishes the edit when released in the field it was pressed in, whatever the
  // modifiers; the release of an Enter pressed elsewhere (in a dialog that closed on the
  // press) finishes nothing.
  const bool pressedHere = state_.enterHeldIn == field;
  state_.enterHeldIn = Ctl::None;
  if (!pressedHere)
    return;
  Finished(field);
  // The Enter key then selects the whole text, unless the edit ended the program.
  if (state_.loop == WindowState::Loop::Running)
    world_.SelectAll(field);
}

bool Model::OnCharacter(Ctl field, char32_t c) {
  // The key-press handler gets characters below 128 as they are and any other as "?".
  const char seen = c < 128 ? static_cast<char>(c) : '?';
  world_.Effect("the key-press handler of " + NameOf(field) + " gets " +
                CharName(static_cast<unsigned char>(seen)));
  // EditKeyPressInt: backspace and the ten digits pass, nothing else does (Enter, Escape and
  // what the digits-only style refuses are all among the rest).
  return seen == 8 || (seen >= '0' && seen <= '9');
}

void Model::OnFocusArrival(Ctl to) {
  const Ctl from = state_.focus;
  if (from == to)
    return; // told again where it already was
  state_.focus = to;
  // The field left finishes its edit when the focus goes to the other field of the active
  // window; not when it goes to nothing, nor while the window is inactive.
  if (IsField(from) && IsField(to) && state_.windowActive)
    Finished(from);
  // The edit may have ended the program, or its dialog may have moved the focus on; what
  // that later arrival did stands.
  if (state_.loop == WindowState::Loop::Over || !IsField(to) || state_.focus != to)
    return;
  const bool enteredByThePress = state_.press != Press::NoPress && state_.pressField == to;
  if (!enteredByThePress) {
    // Entered by the keyboard or by the toolkit: the whole text at once.
    world_.SelectAll(to);
    return;
  }
  if (state_.press == Press::Swallowed) {
    // The dialog took the release, so the click is over now: a left click selects here what
    // its release would have selected.
    if (state_.pressButton == ui::MouseButton::Left)
      world_.SelectAll(to);
    state_.press = Press::NoPress;
  }
  // Still held: the release decides.
}

void Model::OnMousePress(Ctl target, ui::MouseButton button) {
  // Only a field without the focus is entered by the press; the labels and the empty area
  // take no focus, and a press on the focused field only places the caret.
  if (IsField(target) && state_.focus != target) {
    state_.press = Press::Held;
    state_.pressField = target;
    state_.pressButton = button;
  } else {
    state_.press = Press::NoPress;
  }
}

void Model::OnMouseRelease(Ctl target, ui::MouseButton button) {
  // The first left click into a field selects its whole text when it is released there.
  if (state_.press == Press::Held && state_.pressField == target && state_.focus == target &&
      state_.pressButton == button && button == ui::MouseButton::Left)
    world_.SelectAll(target);
  state_.press = Press::NoPress;
}

void Model::Finished(Ctl field) {
  world_.Effect("editing-done of " + NameOf(field));
  if (field == Ctl::X1)
    PoleCountRule();
  else
    PortRule();
}

void Model::PoleCountRule() {
  const Conversion read = ReferenceStrToInt(world_.Text(Ctl::X1));
  WindowState::Record& r = state_.record;
  if (read.accepted) {
    std::int32_t value = read.value;
    if (value < 2 || value > 12) {
      value = value < 2 ? 2 : 12;
      // Writing the text the field already holds changes nothing.
      if (world_.Text(Ctl::X1) != std::to_string(value))
        world_.SetText(Ctl::X1, std::to_string(value));
    }
    r.poleCount = value / 2 * 2;
    if (r.mode != 1) {
      // Extended precision: speed times 1/60, then the pole count times 0.5, the two
      // multiplied and rounded to the nearest integer, halves to even.
      const long double revolutionsPerSecond = static_cast<long double>(r.speed) * (1.0L / 60.0L);
      const long double polePairs = static_cast<long double>(r.poleCount) * 0.5L;
      r.frequency = static_cast<double>(std::nearbyintl(revolutionsPerSecond * polePairs));
    }
  } else {
    // The record keeps its values after the message.
    Modal(Dialog::Message, kNotANumber);
  }
  Line();
}

void Model::PortRule() {
  const Conversion read = ReferenceStrToInt(world_.Text(Ctl::Com));
  if (!read.accepted) {
    // Not caught by the window: the platform's report, whose second button ends the program.
    if (Modal(Dialog::Report, read.message) == 1)
      Stop();
    return;
  }
  state_.record.comPort = read.value;
  Line();
}

std::size_t Model::Modal(Dialog which, const std::string& text) {
  const Dialog outer = state_.dialog;
  state_.dialog = which;
  // The mouse button still held goes up over the dialog.
  if (state_.press == Press::Held)
    state_.press = Press::Swallowed;
  ui::DialogSpec spec;
  spec.title = kTitle;
  if (which == Dialog::Report) {
    spec.text = text + ".\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill "
                       "the program.";
    spec.icon = ui::DialogIcon::Error;
    spec.buttons = {"&OK", "Abort"};
  } else {
    spec.text = text;
    spec.buttons = {"&OK"};
  }
  // OK is the default, and Escape and the close box count as OK.
  spec.defaultButton = 0;
  spec.cancelButton = 0;
  const std::size_t answer = world_.ShowModal(spec);
  state_.dialog = outer;
  return answer;
}

void Model::Line() {
  const WindowState::Record& r = state_.record;
  char line[160];
  std::snprintf(line, sizeof line,
                "{\"PoleCount\":%d,\"ComPort\":%d,\"Speed\":%d,\"Mode\":%d,\"Frequency\":%.0f}",
                r.poleCount, r.comPort, r.speed, r.mode, r.frequency);
  world_.Effect(std::string("state line ") + line);
}

void Model::Stop() {
  state_.loop = WindowState::Loop::Over;
  world_.Quit();
}

} // namespace fuzz
