#include "platform/fake/fake_widgetset.h"

#include "ui/callback_boundary.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace fake {

void FakeWidgetSet::Initialize(ui::WidgetSetEvents& events, const std::string& t,
                               const ui::Icon& i) {
  // Thrown before anything is stored, so a failed start leaves the event receiver, title and icon
  // as they were.
  if (!initializeError.empty())
    throw std::runtime_error(initializeError);
  events_ = &events;
  title = t;
  icon = i;
}

ui::NativeId FakeWidgetSet::FocusIn(ui::NativeId window) const {
  auto it = focus_.find(window);
  return it == focus_.end() ? ui::NoNative : it->second;
}

ui::NativeId FakeWidgetSet::CreateWindow(const ui::WindowSpec& spec) {
  ui::NativeId id = next_++;
  windows[id] = spec;
  return id;
}

ui::NativeId FakeWidgetSet::CreateEdit(ui::NativeId window, const ui::EditSpec& spec) {
  ui::NativeId id = next_++;
  edits[id] = spec;
  // Gives GetText and SetText an entry to find; a label gets none, so either call on one throws
  // std::out_of_range.
  texts[id] = spec.text;
  windowOf_[id] = window;
  return id;
}

ui::NativeId FakeWidgetSet::CreateLabel(ui::NativeId window, const ui::LabelSpec& spec) {
  ui::NativeId id = next_++;
  labels[id] = spec;
  windowOf_[id] = window;
  return id;
}

void FakeWidgetSet::SetClientSize(ui::NativeId window, int width, int height) {
  Touch(window);
  windows.at(window).client.Width = width;
  windows.at(window).client.Height = height;
}

void FakeWidgetSet::SetBounds(ui::NativeId control, const ui::Rect& bounds, int room) {
  Touch(control);
  if (auto edit = edits.find(control); edit != edits.end()) {
    edit->second.bounds = bounds;
    edit->second.maxHeight = room;
  } else {
    labels.at(control).bounds = bounds;
    labels.at(control).room = room;
  }
}

void FakeWidgetSet::SetLabelFor(ui::NativeId label, ui::NativeId control) {
  labelFor[label] = control;
}

void FakeWidgetSet::Touch(ui::NativeId id) {
  auto window = windowOf_.find(id);
  // A window has no entry in windowOf_ and counts as its own owner: with window 1 gone, calls
  // naming 1 or its edit 2 are both recorded.
  ui::NativeId owner = window == windowOf_.end() ? id : window->second;
  if (std::find(gone_.begin(), gone_.end(), owner) != gone_.end())
    touchedAfterGone.push_back(id);
}

void FakeWidgetSet::DestroyFromOutside(ui::NativeId window) {
  // Marked before the event goes out, so that calls made while it is handled are caught too.
  gone_.push_back(window);
  ui::AtCallbackBoundary(title, [&] { events_->WindowDestroyed(window); });
}

void FakeWidgetSet::ShowWindow(ui::NativeId window) {
  Touch(window);
  shown.push_back(window);
}

std::string FakeWidgetSet::GetText(ui::NativeId control) {
  Touch(control);
  return texts.at(control);
}

void FakeWidgetSet::SelectAll(ui::NativeId control) {
  Touch(control);
  selectAllCalls.push_back(control);
}

void FakeWidgetSet::DestroyWindow(ui::NativeId window) {
  Touch(window);
  destroyed.push_back(window);
  if (onDestroyWindow)
    onDestroyWindow(window);
}

void FakeWidgetSet::SetText(ui::NativeId control, const std::string& text) {
  Touch(control);
  setTextCalls.emplace_back(control, text);
  texts.at(control) = text;
}

void FakeWidgetSet::MoveFocus(ui::NativeId control) {
  ui::NativeId window = windowOf_.at(control);
  // Stored before the event, so FocusIn already gives the new control to whoever handles it.
  focus_[window] = control;
  ui::AtCallbackBoundary(title, [&] { events_->FocusMoved(window, control); });
}

void FakeWidgetSet::Focus(ui::NativeId control) {
  Touch(control);
  focusCalls.push_back(control);
  MoveFocus(control);
}

void FakeWidgetSet::Click(ui::NativeId control, ui::MouseButton button) {
  ui::AtCallbackBoundary(title, [&] { events_->ButtonDown(control, button); });
  // Counted after the button-down event, so only a dialog opened by the focus move holds back the
  // release. The list keeps closed dialogs, so the comparison still works once ShowModal has
  // returned.
  std::size_t open = dialogs.size();
  // Labels do not take the focus.
  if (edits.contains(control))
    MoveFocus(control);
  // A dialog opened by the focus move takes the button's release, as on both toolkits.
  if (dialogs.size() == open)
    ui::AtCallbackBoundary(title, [&] { events_->ButtonUp(control, button); });
}

bool FakeWidgetSet::Press(ui::NativeId control, ui::KeyEvent key,
                          std::optional<char32_t> character) {
  bool seen = ui::AtCallbackBoundary(title, [&] {
    // A consumed key-down or an absent character ends the chain with false, and Char is not
    // called.
    return !events_->KeyDown(control, key) && character && events_->Char(control, *character);
  });
  ui::AtCallbackBoundary(title, [&] { events_->KeyUp(control, key); });
  return seen;
}

bool FakeWidgetSet::PressEnter(ui::NativeId control, unsigned modifiers) {
  return Press(control, {ui::Key::Enter, modifiers}, U'\r');
}

std::optional<std::size_t> FakeWidgetSet::ShowModal(const ui::DialogSpec& spec) {
  dialogs.push_back(spec);
  Answer answer;
  if (!answers.empty()) {
    // Taken off the queue before whileOpen runs, so a dialog opened inside it gets the next
    // answer.
    answer = std::move(answers.front());
    answers.pop_front();
  }
  if (answer.whileOpen)
    answer.whileOpen();
  return answer.button;
}

void FakeWidgetSet::RunLoop() {
  // Clears a quit left from an earlier run; a quit during a step takes effect once that step
  // returns.
  quit_ = false;
  for (std::size_t i = 0; i < script.size() && !quit_; ++i)
    script[i]();
}

void FakeWidgetSet::QuitLoop() {
  ++quitCalls;
  quit_ = true;
}

} // namespace fake

// The test programs' native widget set, behind ui::Application and every TApplication built
// with the default factory.
std::unique_ptr<ui::WidgetSet> ui::CreateNativeWidgetSet() {
  auto widgets = std::make_unique<fake::FakeWidgetSet>();
  // Calling an empty std::function would throw, so an unset hook is skipped.
  if (fake::onCreate)
    fake::onCreate(*widgets);
  return widgets;
}
