/*
 * Turns fuzz bytes into user actions and plays them on a simulated window with native-like text
 * fields, reporting each raw event to the attached side. Input decodes the bytes, World::Play
 * breaks an action into raw events, and the side's replies and calls back into World change focus,
 * text and dialogs. Raw brackets each event and afterwards delivers the focus reports and key
 * releases that were queued meanwhile. What happens is collected as readable text in record, which
 * Play clears at its start, so it has to be read between two actions.
 */
#include "events_world.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace fuzz {

namespace {

// Texts a user may paste: numbers in every base the fields read, the range's edges and beyond,
// blanks around digits, signs and prefixes alone, letters and a non-ASCII character.
constexpr std::array<std::string_view, 26> kPastes = {"",
                                                      "7",
                                                      "007",
                                                      " 7",
                                                      "\t7",
                                                      "7 ",
                                                      "$C",
                                                      "0x10",
                                                      "-5",
                                                      "0",
                                                      "1",
                                                      "13",
                                                      "99",
                                                      "250",
                                                      "12345678901",
                                                      "abc",
                                                      "%101",
                                                      "&17",
                                                      "-",
                                                      "$",
                                                      "4294967295",
                                                      "$FFFFFFFF",
                                                      "2147483648",
                                                      "-2147483648",
                                                      "\xc2\xbd",
                                                      "1\xe2\x82\xac"};

ui::KeyEvent KeyOf(std::uint8_t arg) {
  static constexpr std::array<ui::Key, 5> keys = {ui::Key::Enter, ui::Key::Escape, ui::Key::Tab,
                                                  ui::Key::A, ui::Key::Other};
  // The remainder by 5 picks the key and the quotient's low three bits the modifiers: 8 gives A
  // with modifier bits 1, 40 gives Enter with none.
  ui::KeyEvent key{keys[arg % keys.size()], static_cast<unsigned>(arg / keys.size() % 8)};
  // Only Tab and Shift+Tab are the window's; Ctrl+Tab and Alt+Tab belong to others.
  if (key.key == ui::Key::Tab)
    key.modifiers &= ui::ModShift;
  return key;
}

// Any character below 256, the euro sign and an emoji.
char32_t CharOf(std::uint8_t arg) {
  // 254 and 255 give up their own characters for code points that need three and four UTF-8 bytes,
  // so every branch of Utf8 can be reached.
  if (arg == 254)
    return U'\u20ac';
  if (arg == 255)
    return U'\U0001f600';
  return arg;
}

// Encodes one code point by its size, six bits to each continuation byte. U+20AC takes the third
// branch and becomes E2 82 AC.
std::string Utf8(char32_t c) {
  std::string out;
  auto byte = [&](std::uint32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
  return out;
}

} // namespace

std::string NameOf(Ctl c) {
  switch (c) {
  case Ctl::None:
    return "nothing";
  case Ctl::X1:
    return "X1";
  case Ctl::Com:
    return "COM";
  case Ctl::LabelX1:
    return "the label X1:";
  case Ctl::LabelCom:
    return "the label COM:";
  case Ctl::Area:
    return "the empty area";
  }
  return "?";
}

// The named control characters are tested first, or they would come out as plain codes. Escape
// gives "code 27", U+00E9 gives "U+00E9".
std::string CharName(char32_t c) {
  char buffer[32];
  if (c == '\r')
    return "'\\r'";
  if (c == '\b')
    return "'\\b'";
  if (c == '\t')
    return "'\\t'";
  if (c >= 0x20 && c < 0x7F)
    std::snprintf(buffer, sizeof buffer, "'%c'", static_cast<char>(c));
  else if (c < 0x80)
    std::snprintf(buffer, sizeof buffer, "code %u", static_cast<unsigned>(c));
  else
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
  return buffer;
}

std::string KeyName(ui::KeyEvent key) {
  std::string out;
  if (key.modifiers & ui::ModShift)
    out += "Shift+";
  if (key.modifiers & ui::ModCtrl)
    out += "Ctrl+";
  if (key.modifiers & ui::ModAlt)
    out += "Alt+";
  switch (key.key) {
  case ui::Key::Enter:
    return out + "Enter";
  case ui::Key::Escape:
    return out + "Escape";
  case ui::Key::Tab:
    return out + "Tab";
  case ui::Key::A:
    return out + "A";
  case ui::Key::Other:
    return out + "(another key)";
  }
  return out + "?";
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    // Through a signed char a byte such as 0xC2 would be negative and print as more than two hex
    // digits; unsigned, it becomes \xc2, which fits the buffer with its terminator.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c > 0x7E) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string Describe(const Action& a) {
  using Kind = Action::Kind;
  switch (a.kind) {
  case Kind::KeyDown:
    return "key down " + KeyName(a.key);
  case Kind::KeyUp:
    return "key up " + KeyName(a.key);
  case Kind::Char:
    return "the character " + CharName(a.character) + " alone";
  case Kind::Press:
    return "press " + KeyName(a.key);
  case Kind::Type:
    return "type " + CharName(a.character);
  case Kind::FocusTo:
    return "the toolkit moves the focus to " + NameOf(a.target);
  case Kind::Activate:
    return std::string("the window becomes active") +
           (a.refocus ? ", the focus reported again" : "");
  case Kind::Deactivate:
    return "the window becomes inactive";
  case Kind::Click:
    return std::string(a.button == ui::MouseButton::Left     ? "click "
                       : a.button == ui::MouseButton::Middle ? "middle click "
                                                             : "right click ") +
           NameOf(a.target) +
           (a.releaseAfterDialog ? " (released after a dialog answered by a key)" : "") +
           (a.refocus ? " (activating: the focus reported again)" : "");
  case Kind::Close:
    return "the close box";
  case Kind::Paste:
    return "paste " + Quoted(a.text) + " (Shift+Insert)";
  case Kind::Caret:
    return a.toStart ? "Home" : "End";
  }
  return "?";
}

// The first byte is spent on the style, of which only bit 0 counts; actions start at the second.
// Empty input leaves the style as it was initialised. The bytes are only pointed to, so they must
// outlive the Input.
Input::Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  if (size_ > 0) {
    style_.deferredFocus = (data_[0] & 1) != 0;
    pos_ = 1;
  }
}

// Shares its position with NextAction: a byte taken here shifts the pairs from which the following
// actions are read.
std::optional<std::uint8_t> Input::NextByte() {
  if (pos_ >= size_)
    return std::nullopt;
  return data_[pos_++];
}

std::optional<Action> Input::NextAction() {
  // An action needs two bytes. A single one left over is discarded, and moving to the end makes
  // NextByte report the end as well.
  if (pos_ + 2 > size_) {
    pos_ = size_;
    return std::nullopt;
  }
  std::uint8_t op = data_[pos_];
  std::uint8_t arg = data_[pos_ + 1];
  pos_ += 2;
  // Every field is read from the argument; each kind uses its own.
  using Kind = Action::Kind;
  // Worked example for the argument 27: Type gets '5' (27 % 11), a click goes to LabelX1 (27 % 5)
  // with the middle button (27 / 20), releaseAfterDialog is set (5 is odd), refocus is not (2 is
  // even), and Paste takes "7" (27 % 26).
  Action a;
  // Relies on Caret being the last kind and on the values running from zero without gaps; a kind
  // added after Caret would never be produced.
  a.kind = static_cast<Kind>(op % (static_cast<int>(Kind::Caret) + 1));
  a.key = KeyOf(arg);
  a.character =
      a.kind == Kind::Type ? static_cast<unsigned char>("0123456789\b"[arg % 11]) : CharOf(arg);
  // Only the toolkit can move the focus to nothing, and only clicks can hit the labels or the
  // empty area. For clicks, the arguments 0 to 59 run once through every combination of target,
  // button and the two flags.
  a.target = a.kind == Kind::FocusTo
                 ? std::array{Ctl::X1, Ctl::Com, Ctl::None}[arg % 3]
                 : std::array{Ctl::X1, Ctl::Com, Ctl::LabelX1, Ctl::LabelCom, Ctl::Area}[arg % 5];
  a.releaseAfterDialog = ((arg / 5) & 1) != 0;
  a.refocus = ((arg / 10) & 1) != 0;
  a.button = std::array{ui::MouseButton::Left, ui::MouseButton::Middle,
                        ui::MouseButton::Right}[(arg / 20) % 3];
  a.toStart = (arg & 1) != 0;
  a.text = kPastes[arg % kPastes.size()];
  return a;
}

void NativeField::SelectAll() {
  selected = true;
  caret = text.size();
}

// The caret goes to the front, so a character typed next lands before the new text unless the text
// is selected first.
void NativeField::SetText(std::string t) {
  text = std::move(t);
  caret = 0;
  selected = false;
}

// The caret is a byte offset and must not pass the end of the text, since std::string::insert
// throws beyond it.
void NativeField::PlaceCaret(std::size_t at) {
  caret = std::min(at, text.size());
  selected = false;
}

// A selection covers the whole text, so inserting replaces everything, even when the inserted
// string is empty.
void NativeField::Insert(std::string_view s) {
  if (selected) {
    text.clear();
    caret = 0;
    selected = false;
  }
  text.insert(caret, s);
  caret += s.size();
}

void NativeField::Type(char32_t c) {
  if (c == '\b') {
    if (selected) {
      text.clear();
      caret = 0;
    } else if (caret > 0) {
      // Steps back over UTF-8 continuation bytes to delete a whole character. In "1" followed by
      // the euro sign with the caret at 4, start goes 3, 2, 1 and three bytes are erased, leaving
      // "1".
      std::size_t start = caret - 1;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
      text.erase(start, caret - start);
      caret = start;
    }
    selected = false;
    return;
  }
  // A native field inserts no other control character.
  if (c < 0x20 || c == 0x7F)
    return;
  Insert(Utf8(c));
}

World::World(Style style) : style_(style) {}

void World::Effect(std::string what) {
  // The trace takes its copy first, because the next line moves the string away.
  record.trace.push_back(what);
  record.effects.push_back(std::move(what));
}

// Runs one raw event. A nested call only runs its report; the outermost one then empties both
// queues, so queued reports arrive after the event that caused them has returned.
void World::Raw(const std::function<void()>& report) {
  ++rawDepth_;
  report();
  --rawDepth_;
  if (rawDepth_ > 0)
    return;
  // Raised again while the queues are emptied: a deferred focus move made by a callback then joins
  // the queue, and a nested Raw does not start a second round of delivery.
  ++rawDepth_;
  while (!pendingFocus_.empty() || !pendingReleases_.empty()) {
    if (!pendingFocus_.empty()) {
      // Focus reports go before key releases, so a release is sent when the side already knows
      // where the focus is. Each entry is removed before it is delivered, as the callback may add
      // more.
      Ctl to = pendingFocus_.front();
      pendingFocus_.erase(pendingFocus_.begin());
      ReportFocus(to);
      continue;
    }
    ui::Key key = pendingReleases_.front();
    pendingReleases_.erase(pendingReleases_.begin());
    if (Keyboard())
      KeyUp({key, 0});
  }
  --rawDepth_;
}

void World::ReportFocus(Ctl to) {
  Trace("FocusMoved(" + NameOf(to) + ")");
  side_->FocusMoved(to);
}

void World::Focus(Ctl control) {
  // The focus itself moves at once; the deferred style delays only the report, and only inside a
  // raw event. Model::Open called outside of one is therefore told immediately in either style.
  focus = control;
  if (style_.deferredFocus && rawDepth_ > 0)
    pendingFocus_.push_back(control);
  else
    ReportFocus(control);
}

void World::SetActive(bool on, bool refocus) {
  Raw([&] {
    active = on;
    Trace(on ? "ActiveChanged(true)" : "ActiveChanged(false)");
    side_->ActiveChanged(on);
    // Reported directly, even in the deferred style. Model ignores the report if it already has
    // the focus at that field.
    if (on && refocus && IsField(focus))
      ReportFocus(focus);
  });
}

bool World::KeyDown(ui::KeyEvent key) {
  Trace("KeyDown(" + NameOf(focus) + ", " + KeyName(key) + ")");
  bool consumed = side_->KeyDown(focus, key);
  if (consumed)
    Effect(NameOf(focus) + " does not see " + KeyName(key));
  return consumed;
}

void World::KeyUp(ui::KeyEvent key) {
  Trace("KeyUp(" + NameOf(focus) + ", " + KeyName(key) + ")");
  side_->KeyUp(focus, key);
}

void World::Char(char32_t c) {
  // Kept from before the callback, so that the character goes to the field it was sent to even if
  // the side moves the focus meanwhile.
  Ctl field = focus;
  Trace("Char(" + NameOf(field) + ", " + CharName(c) + ")");
  bool seen = side_->Char(field, c);
  Effect(CharName(c) + (seen ? " reaches " : " is kept from ") + NameOf(field));
  if (seen)
    Field(field).Type(c);
}

void World::Press(ui::KeyEvent key, std::optional<char32_t> character) {
  // A dialog opens and closes within a single callback, so only the count shows afterwards that
  // there was one.
  std::size_t before = dialogs_;
  bool consumed = false;
  Raw([&] { consumed = KeyDown(key); });
  // A dialog opened by the press takes the rest of it.
  if (dialogs_ != before || !Keyboard())
    return;
  // Each part of the press is a raw event of its own, so deferred focus reports are delivered in
  // between. After Tab in X1 the key's release thus goes to COM.
  if (!consumed && character)
    Raw([&] { Char(*character); });
  if (dialogs_ == before && Keyboard())
    Raw([&] { KeyUp(key); });
}

void World::Click(const Action& a) {
  if (!active)
    SetActive(true, a.refocus);
  // Counted after the activation, so that only dialogs opened by the button press itself withhold
  // the release.
  std::size_t before = dialogs_;
  Raw([&] {
    Trace("ButtonDown(" + NameOf(a.target) + ")");
    // The press must be reported before the focus moves: Model compares the target with its
    // current focus to tell whether this press enters the field. The caret is placed before the
    // move too, since placing it later would undo a selection made on the focus arrival.
    side_->ButtonDown(a.target, a.button);
    if (IsField(a.target)) {
      Field(a.target).PlaceCaret(Field(a.target).text.size());
      if (focus != a.target)
        Focus(a.target);
    }
  });
  // The button is released into a dialog that the click opened, unless the dialog was
  // answered by a key while the button was still held.
  if (dialogs_ == before || (a.releaseAfterDialog && lastAnswerByKeyboard_))
    Raw([&] {
      Trace("ButtonUp(" + NameOf(a.target) + ")");
      side_->ButtonUp(a.target, a.button);
    });
}

void World::Play(const Action& a) {
  record = {};
  using Kind = Action::Kind;
  switch (a.kind) {
  case Kind::KeyDown:
    if (Keyboard())
      Raw([&] { KeyDown(a.key); });
    break;
  case Kind::KeyUp:
    if (Keyboard())
      Raw([&] { KeyUp(a.key); });
    break;
  case Kind::Char:
    if (Keyboard())
      Raw([&] { Char(a.character); });
    break;
  case Kind::Press:
    if (Keyboard()) {
      std::optional<char32_t> character;
      // Enter, Escape and A also send a character; Tab and the other key send none. Ctrl is tested
      // before Shift, so Ctrl+Shift+A sends code 1.
      if (a.key.key == ui::Key::Enter)
        character = U'\r';
      else if (a.key.key == ui::Key::Escape)
        character = char32_t{27};
      else if (a.key.key == ui::Key::A)
        character = (a.key.modifiers & ui::ModCtrl)    ? char32_t{1}
                    : (a.key.modifiers & ui::ModShift) ? U'A'
                                                       : U'a';
      Press(a.key, character);
    }
    break;
  case Kind::Type:
    if (Keyboard())
      Press({ui::Key::Other, 0}, a.character);
    break;
  case Kind::FocusTo:
    // Needs no keyboard check: the toolkit may move the focus while the window is inactive, a case
    // in which Model finishes no edit.
    Raw([&] { Focus(a.target); });
    break;
  case Kind::Activate:
    SetActive(true, a.refocus);
    break;
  case Kind::Deactivate:
    SetActive(false, false);
    break;
  case Kind::Click:
    Click(a);
    break;
  case Kind::Close:
    Raw([&] {
      Trace("CloseRequested");
      side_->CloseRequested();
    });
    break;
  // The text goes in through Insert and not through Char, so the side's digit filter does not see
  // it. That is how "abc" or "$C" gets into a field.
  case Kind::Paste:
  case Kind::Caret:
    if (Keyboard()) {
      Ctl field = focus;
      bool consumed = false;
      ui::KeyEvent key{ui::Key::Other, a.kind == Kind::Paste ? ui::ModShift : 0u};
      Raw([&] { consumed = KeyDown(key); });
      // If the key press moved the focus, as a side may do in its callback, neither the text nor
      // the caret of any field is touched.
      if (!consumed && focus == field) {
        if (a.kind == Kind::Paste)
          Field(field).Insert(a.text);
        else
          Field(field).PlaceCaret(a.toStart ? 0 : Field(field).text.size());
      }
      if (Keyboard())
        Raw([&] { KeyUp(key); });
    }
    break;
  }
}

// Answers the dialog at once from one byte and returns the button's index. It runs inside a
// callback of the side, which is called again from here for the activation changes, so the side's
// state must be consistent before it asks for a dialog.
std::size_t World::ShowModal(const ui::DialogSpec& spec) {
  ++dialogs_;
  std::string what = "dialog " + Quoted(spec.title) + " " + Quoted(spec.text);
  if (spec.icon == ui::DialogIcon::Error)
    what += " with the error icon";
  what += ", buttons";
  for (const std::string& b : spec.buttons)
    what += " " + Quoted(b);
  what += ", default " + std::to_string(spec.defaultButton) + ", cancel " +
          std::to_string(spec.cancelButton);

  // Without a source of answers or a byte from it, the close box answers, the activation changes
  // are reported and the focus is not reported again.
  std::optional<std::uint8_t> answer = answers_ ? answers_() : std::nullopt;
  // Bits 0 and 1 choose the way of answering, the bits from 2 up the clicked button, bit 4 silence
  // about activation and bit 5 a repeated focus report. 0x24 on a dialog with two buttons clicks
  // button 1 (9 % 2), with activation changes and the focus reported again; in Model's report
  // dialog that is Abort.
  int kind = answer ? *answer % 4 : 3;
  // Without a window manager the windows' activation does not change; Win32 hands the focus
  // back to its control on reactivation and reports it.
  bool quiet = answer && ((*answer >> 4) & 1) != 0;
  bool refocus = answer && ((*answer >> 5) & 1) != 0;
  // A window that was inactive before the dialog gets no activation reports and stays inactive
  // after it.
  bool deactivated = active && !quiet;
  ++modalDepth;
  if (deactivated) {
    active = false;
    Trace("ActiveChanged(false)");
    side_->ActiveChanged(false);
  }
  std::size_t button = 0;
  std::string how;
  switch (kind) {
  case 0:
    button = spec.buttons.empty() ? 0 : (*answer >> 2) % spec.buttons.size();
    how = "a click on button " + std::to_string(button);
    break;
  case 1:
    button = spec.defaultButton;
    how = "Enter";
    break;
  case 2:
    button = spec.cancelButton;
    how = "Escape";
    break;
  default:
    button = spec.cancelButton;
    how = "its close box";
    break;
  }
  if (deactivated) {
    active = true;
    Trace("ActiveChanged(true)");
    side_->ActiveChanged(true);
    if (refocus && IsField(focus))
      ReportFocus(focus);
  }
  --modalDepth;
  // Recorded only now that the answer is known, so in the trace the dialog follows the activation
  // changes it caused.
  Effect(what + "; answered with " + how);
  // The key that answered was pressed in the dialog; its release reaches the field.
  lastAnswerByKeyboard_ = kind == 1 || kind == 2;
  // Queued, because the side is still inside the callback that asked for the dialog; Raw delivers
  // it after that. If releasing Enter opened the dialog, Model has already cleared enterHeldIn, so
  // this second release finishes no edit.
  if (kind == 1)
    pendingReleases_.push_back(ui::Key::Enter);
  if (kind == 2)
    pendingReleases_.push_back(ui::Key::Escape);
  return button;
}

// Only sets the flag and records the effect: the event in progress still runs to its end, and
// Model turns away later events by its own loop state.
void World::Quit() {
  quit = true;
  Effect("the event loop ends");
}

} // namespace fuzz
