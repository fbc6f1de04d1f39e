#include "events_model.h"

#include "int_text_reference.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace fuzz {

namespace {

// The application title: the executable's file name without directory and extension (the
// fake widget set runs as /usr/bin/machparam).
const char* const kTitle = "machparam";

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

} // namespace

void Model::Open() {
  // The focus goes to the first control in tab order that is a tab stop: EditCom. EditPolzahl
  // is no tab stop.
  world_.Focus(Ctl::Com);
}

bool Model::KeyDown(Ctl control, ui::KeyEvent event) {
  if (closed_)
    return false;
  switch (event.key) {
  case ui::Key::Tab:
    // Tab and Shift+Tab move among the tab stops only; the one tab stop is COM, so from COM
    // the focus stays and from X1 it goes to COM. The field never sees the Tab.
    if (control != Ctl::Com)
      world_.Focus(Ctl::Com);
    return true;
  case ui::Key::Enter:
    enterPressed_ = control;
    return false;
  case ui::Key::A:
    // Ctrl+A selects the whole text; with Alt as well it is AltGr, another character.
    if ((event.modifiers & ui::ModCtrl) && !(event.modifiers & ui::ModAlt))
      world_.SelectAll(control);
    return false;
  case ui::Key::Escape:
  case ui::Key::Other:
    return false;
  }
  return false;
}

void Model::KeyUp(Ctl control, ui::KeyEvent event) {
  if (closed_ || event.key != ui::Key::Enter)
    return;
  // Editing-done when Enter is released in the field, whatever the modifiers: the release of
  // an Enter pressed there. An Enter pressed elsewhere (in a dialog that closed on the press,
  // in the other field) finishes nothing.
  bool pressedHere = enterPressed_ == control;
  enterPressed_ = Ctl::None;
  if (!pressedHere)
    return;
  EditingDone(control);
  // Then the Enter key selects the field's whole text.
  if (!closed_)
    world_.SelectAll(control);
}

bool Model::Char(Ctl control, char32_t character) {
  if (closed_)
    return true; // nothing filters any more
  // The key-press event gets characters below 128 unchanged, control characters included,
  // and any other character as "?".
  char key = character < 128 ? static_cast<char>(character) : '?';
  world_.Effect("the key-press handler of " + NameOf(control) + " gets " +
                CharName(static_cast<unsigned char>(key)));
  // EditKeyPressInt lets backspace and the digits through and discards every other
  // character. Enter and Escape, which never reach a field, and the non-digits that the
  // digits-only style refuses are all among the discarded ones.
  return key == '\b' || Digit(key);
}

void Model::FocusMoved(Ctl to) {
  if (closed_)
    return;
  Ctl from = std::exchange(focus_, to);
  // The focus reported again where it was is no move.
  if (from == to)
    return;
  // Editing-done when the field loses the focus to another control of the window while the
  // window is active; not when the focus goes to nothing.
  std::size_t before = dialogs_;
  if (IsField(from) && IsField(to) && active_)
    EditingDone(from);
  bool interrupted = dialogs_ != before;
  if (closed_ || !IsField(to) || focus_ != to)
    return;
  // Entering a field selects its whole text: at once when entered by the keyboard (or any
  // way other than a click), at the button's release when entered by the first left click.
  // When a dialog raised by the move has closed and the focus is back in the field, the whole
  // text is selected unless a middle or right click entered it, and the click's entry is over.
  if (clicked_ != to || (interrupted && clickedByLeft_))
    world_.SelectAll(to);
  if (interrupted)
    clicked_ = Ctl::None;
}

void Model::ActiveChanged(bool active) {
  if (!closed_)
    active_ = active;
}

void Model::ButtonDown(Ctl control, ui::MouseButton button) {
  if (closed_)
    return;
  // Only a field without the focus is entered by a click; labels and the empty area take no
  // focus.
  clicked_ = IsField(control) && focus_ != control ? control : Ctl::None;
  clickedByLeft_ = button == ui::MouseButton::Left;
}

void Model::ButtonUp(Ctl control, ui::MouseButton button) {
  if (closed_)
    return;
  // Only the first left click selects the whole text.
  if (clicked_ == control && focus_ == control && button == ui::MouseButton::Left)
    world_.SelectAll(control);
  clicked_ = Ctl::None;
}

void Model::CloseRequested() {
  // Closing the window ends the event loop and raises no editing-done.
  if (!closed_)
    End();
}

void Model::EditingDone(Ctl field) {
  world_.Effect("editing-done of " + NameOf(field));
  if (field == Ctl::X1)
    X1Enter();
  else
    ComEnter();
}

void Model::X1Enter() {
  const Conversion read = ReferenceStrToInt(world_.Text(Ctl::X1));
  if (!read.accepted) {
    Dialog("Fehler: keine Zahl eingegeben", false);
    // What follows the message is ours to choose: the record keeps its values.
  } else {
    std::int32_t a = read.value;
    if (a < 2 || a > 12) {
      a = a < 2 ? 2 : 12;
      // Writing the text the field already holds changes nothing.
      if (std::to_string(a) != world_.Text(Ctl::X1))
        world_.SetText(Ctl::X1, std::to_string(a));
    }
    poleCount_ = a / 2 * 2;
    if (mode_ != 1) {
      // In extended precision: speed times 1/60 first, the pole count times 0.5 second,
      // rounded to the nearest integer with halves to even.
      long double perSecond = static_cast<long double>(speed_) * (1.0L / 60.0L);
      long double pairs = static_cast<long double>(poleCount_) * 0.5L;
      frequency_ = static_cast<double>(std::nearbyintl(perSecond * pairs));
    }
  }
  WriteStateLine();
}

void Model::ComEnter() {
  const Conversion read = ReferenceStrToInt(world_.Text(Ctl::Com));
  if (!read.accepted) {
    // The conversion error leaves the handler: the platform's report, OK or Abort.
    if (Dialog(read.message, true) == 1)
      End();
    return;
  }
  comPort_ = read.value;
  WriteStateLine();
}

std::size_t Model::Dialog(const std::string& text, bool report) {
  ++dialogs_;
  ui::DialogSpec spec;
  spec.title = kTitle;
  if (report) {
    spec.text = text + "." + "\n\n" + "Press OK to ignore and risk data corruption." + "\n" +
                "Press Abort to kill the program.";
    spec.icon = ui::DialogIcon::Error;
    spec.buttons = {"&OK", "Abort"};
  } else {
    spec.text = text;
    spec.buttons = {"&OK"};
  }
  // OK is the default; Escape and the close box answer OK as well.
  spec.defaultButton = 0;
  spec.cancelButton = 0;
  return world_.ShowModal(spec);
}

void Model::WriteStateLine() {
  char line[160];
  std::snprintf(line, sizeof line,
                "{\"PoleCount\":%d,\"ComPort\":%d,\"Speed\":%d,\"Mode\":%d,\"Frequency\":%.0f}",
                poleCount_, comPort_, speed_, mode_, frequency_);
  world_.Effect(std::string("state line ") + line);
}

void Model::End() {
  closed_ = true;
  world_.Quit();
}

} // namespace fuzz
