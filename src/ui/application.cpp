/*
 * Owns the forms and turns raw window events into component events, from start-up to teardown.
 * Initialize must come first, because it makes the widget set that building, running and dialogs
 * go through; Run then shows the first form and loops until Terminate. Events carry native ids,
 * which are looked up among the live forms, so an id that matches no control reaches no handler.
 * Focus, button and Enter state kept between events decides when editing of a field is done and
 * when its text is selected.
 */
#include "ui/application.h"

#include "ui/callback_boundary.h"
#include "ui/dialog_text.h"
#include "ui/keys.h"
#include "ui/resources.h"

#include <algorithm>
#include <utility>

namespace ui {

bool RequireDerivedFormResource = false;

// Constructing this global only stores the factory; no widget set exists until Initialize calls
// it.
TApplication Application;

std::string TitleFromPath(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "/opt/app/tool.v2.bin" gives "tool.v2": only the last extension goes. A leading dot is part of
  // the name, so ".profile" stays whole.
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0)
    name = name.substr(0, dot);
  return std::string(name);
}

TApplication::TApplication(WidgetSetFactory factory) : factory_(std::move(factory)) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
  widgets_ = factory_();
  title_ = TitleFromPath(widgets_->ExecutablePath());
  Icon icon;
  if (auto image = FindResource("MAINICON", ResourceKind::Icon))
    icon.image = *image;
  widgets_->Initialize(*this, title_, icon);
}

// The order matters: the description sets the places, scaling changes them, and CreateNative then
// makes the native controls from the scaled values. A throw from here is handled in CreateForm,
// before the form enters forms_.
void TApplication::Build(TForm& form, std::string_view className) {
  if (auto text = FindResource(className)) {
    form.Load(ParseFormDescription(*text), className);
  } else if (RequireDerivedFormResource) {
    throw EResNotFound("Form resource " + std::string(className) +
                       " not found. For resourceless forms CreateNew constructor must be used."
                       " See the global variable RequireDerivedFormResource.");
  }
  if (Scaled) {
    int ppi = widgets_->ScreenPPI();
    if (ppi != form.DesignTimePPI)
      form.ScaleTo(ppi);
  }
  form.CreateNative(*widgets_);
}

void TApplication::Run() {
  // A Terminate that came before Run skips the loop and goes straight to the teardown.
  if (!forms_.empty() && !destroying_) {
    TForm& main = *forms_.front().form;
    auto first = std::find_if(main.controls_.begin(), main.controls_.end(),
                              [](const auto& c) { return c->TabStop; });
    widgets_->ShowWindow(main.handle_);
    if (first != main.controls_.end())
      widgets_->Focus((*first)->Handle());
    widgets_->RunLoop();
  }
  // Set before the first form goes, so that events raised by the destruction find no control or
  // form through ControlOf and FormOf.
  destroying_ = true;
  while (!forms_.empty()) {
    // The caller's pointer is cleared while its form still exists, so it never dangles.
    forms_.back().resetReference();
    forms_.pop_back();
  }
}

void TApplication::Terminate() {
  destroying_ = true;
  widgets_->QuitLoop();
}

std::size_t TApplication::ShowDialog(const std::string& text, DialogIcon icon,
                                     std::vector<std::string> buttons) {
  // Tells a FocusMoved further up the stack that its handler opened a dialog, which may have
  // swallowed the button release.
  click_.interrupted = true;
  // A dialog belongs to the active window, else to the main window.
  NativeId owner = activeWindow_;
  if (owner == NoNative && !forms_.empty())
    owner = forms_.front().form->handle_;
  DialogSpec spec{.title = title_,
                  .text = text,
                  .icon = icon,
                  .buttons = std::move(buttons),
                  .defaultButton = 0,
                  .cancelButton = 0,
                  .owner = owner,
                  .shown = ShownText(text)};
  // A dialog that ends without an answer counts as button 0, so ShowException treats it as OK and
  // the program carries on.
  return widgets_->ShowModal(spec).value_or(spec.cancelButton);
}

void TApplication::MessageBox(const std::string& text) {
  ShowDialog(text, DialogIcon::None, {"&OK"});
}

void TApplication::ShowException(const std::exception& error) {
  std::string text = std::string(error.what()) + "." + "\n\n" +
                     "Press OK to ignore and risk data corruption." + "\n" +
                     "Press Abort to kill the program.";
  std::size_t answer = ShowDialog(text, DialogIcon::Error, {"&OK", "Abort"});
  if (answer == 1)
    Terminate();
}

void TApplication::ReportFatal(const std::string& text) const {
  ReportFatalError(title_, text);
}

TControl* TApplication::ControlOf(NativeId id) const {
  // NoNative is refused first, because a control without a native control holds that same value
  // and would match.
  if (destroying_ || id == NoNative)
    return nullptr;
  for (const Owned& o : forms_)
    for (const auto& c : o.form->controls_)
      if (c->Handle() == id)
        return c.get();
  return nullptr;
}

TEdit* TApplication::EditOf(NativeId id) const {
  return dynamic_cast<TEdit*>(ControlOf(id));
}

TForm* TApplication::FormOf(NativeId window) const {
  if (destroying_)
    return nullptr;
  for (const Owned& o : forms_)
    if (o.form->handle_ == window)
      return o.form.get();
  return nullptr;
}

// What is not derived from std::exception passes through to the caller. The report is modal, so
// other events can arrive before this returns.
void TApplication::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

void TApplication::EditingDone(TEdit& edit) {
  if (edit.OnEditingDone)
    Guarded([&] { edit.OnEditingDone(&edit); });
}

void TApplication::FocusNextTabStop(TEdit& from, bool backward) {
  auto& list = from.Owner().controls_;
  auto here =
      std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &from; });
  auto n = static_cast<std::ptrdiff_t>(list.size());
  auto start = here - list.begin();
  for (std::ptrdiff_t step = 1; step <= n; ++step) {
    // The double remainder keeps the index in range when stepping backward: from 0 in a list of 3,
    // (-1 % 3 + 3) % 3 is 2. The last step lands on the starting field itself, so a lone tab stop
    // ends the search without moving the focus.
    std::ptrdiff_t i = ((start + (backward ? -step : step)) % n + n) % n;
    TControl& c = *list[static_cast<std::size_t>(i)];
    if (c.TabStop) {
      if (&c != &from)
        widgets_->Focus(c.Handle());
      return;
    }
  }
}

bool TApplication::KeyDown(NativeId control, KeyEvent event) {
  TEdit* edit = EditOf(control);
  if (!edit)
    return false;
  switch (event.key) {
  case Key::Tab:
    FocusNextTabStop(*edit, (event.modifiers & ModShift) != 0);
    return true;
  case Key::Enter:
    enterDownIn_ = control;
    return false;
  case Key::A:
    // Ctrl must be down and Alt up; Shift makes no difference.
    if ((event.modifiers & (ModCtrl | ModAlt)) == ModCtrl)
      edit->SelectAll();
    return false;
  case Key::Escape:
  case Key::Other:
    return false;
  }
  return false;
}

void TApplication::KeyUp(NativeId control, KeyEvent event) {
  if (event.key != Key::Enter)
    return;
  // A release counts only after a press in the same field: the press that dismissed a
  // dialog hands its release to the field that opened the dialog.
  bool pressedHere = enterDownIn_ == control;
  // Cleared before the handler runs, so one press can finish editing at most once.
  enterDownIn_ = NoNative;
  TEdit* edit = EditOf(control);
  if (!edit || !pressedHere)
    return;
  EditingDone(*edit);
  // The handler may have ended the program or lost the window, so the id is looked up again before
  // the field is touched.
  if (EditOf(control))
    edit->SelectAll();
}

bool TApplication::Char(NativeId control, char32_t character) {
  TEdit* edit = EditOf(control);
  if (!edit)
    return true;
  char key = KeyPressChar(character);
  // The handler runs before the checks below, so it also sees a character that a numbers-only
  // field then refuses.
  if (edit->OnKeyPress)
    Guarded([&] { edit->OnKeyPress(edit, key); });
  if (key == 0 || character == '\r' || character == 27)
    return false;
  bool digit = character >= '0' && character <= '9';
  // With NumbersOnly, "7" passes and "a" does not; codes below the blank, such as backspace, are
  // not held back here.
  return !(edit->NumbersOnly && character >= ' ' && !digit);
}

void TApplication::FocusMoved(NativeId window, NativeId to) {
  if (!FormOf(window))
    return;
  // The new focus is recorded before any handler runs, so a nested move starts from the right
  // field, and a repeated report of the same field ends here.
  NativeId from = std::exchange(focusIn_[window], to);
  if (from == to)
    return;
  focused_ = to;
  TEdit* left = EditOf(from);
  bool byClick = click_.entering == to;
  // The flag is cleared so that it shows just the dialogs opened by this move's own handler. The
  // old value is merged back below: when a dialog causes a nested move, the outer move must still
  // learn that it was interrupted.
  bool outer = std::exchange(click_.interrupted, false);
  // Focus that goes nowhere, or moves in a window that is not active, does not end editing:
  // switching to another program runs no handler.
  if (left && to != NoNative && activeWindow_ == window)
    EditingDone(*left);
  bool interrupted = std::exchange(click_.interrupted, outer || click_.interrupted);
  // Entered by the keyboard: select now; by the left button: once it is released, or now when
  // a dialog raised by leaving the other field has taken the release with it. Only the left
  // button selects. Either way only while the focus is still, or again, in this field.
  bool select = !byClick;
  if (byClick && interrupted) {
    select = click_.button == MouseButton::Left;
    click_.entering = NoNative;
  }
  if (TEdit* entered = EditOf(to); entered && select && focused_ == to && focusIn_[window] == to)
    entered->SelectAll();
}

void TApplication::ActiveChanged(NativeId window, bool active) {
  if (active)
    activeWindow_ = window;
  else if (activeWindow_ == window)
    activeWindow_ = NoNative;
}

NativeId TApplication::FocusedControl(NativeId window) {
  // Uses find because the index operator would add an entry for each window asked about.
  auto it = focusIn_.find(window);
  return FormOf(window) && it != focusIn_.end() ? it->second : NoNative;
}

void TApplication::ButtonDown(NativeId control, MouseButton button) {
  // Must run before the focus move the press causes, since it compares with the old focus. A press
  // in the field that already has the focus selects nothing, so the caret can be placed by mouse.
  click_.entering = EditOf(control) && focused_ != control ? control : NoNative;
  click_.button = button;
}

void TApplication::ButtonUp(NativeId control, MouseButton button) {
  // Releasing another button during the press leaves the pending selection alone.
  if (button != click_.button)
    return;
  if (click_.entering == control && button == MouseButton::Left)
    if (TEdit* edit = EditOf(control))
      edit->SelectAll();
  // A release over a different control also ends the press, without selecting.
  click_.entering = NoNative;
}

void TApplication::CloseRequested(NativeId window) {
  // A close request for any other window does nothing here.
  if (!forms_.empty() && forms_.front().form->handle_ == window)
    Terminate();
}

// Gone from outside: the window is forgotten, and the main window's going ends the program as
// its close does.
// The windows follow the density their text is drawn at, as they did at start-up.
void TApplication::DensityChanged(int ppi) {
  if (!Scaled)
    return;
  for (const Owned& owned : forms_)
    owned.form->Rescale(ppi);
}

void TApplication::WindowDestroyed(NativeId window) {
  // Looked up even while the windows are being destroyed: a form that still held the id would
  // destroy it a second time.
  auto gone = std::find_if(forms_.begin(), forms_.end(),
                           [&](const Owned& o) { return o.form->handle_ == window; });
  if (window == NoNative || gone == forms_.end())
    return;
  gone->form->ForgetNative();
  focusIn_.erase(window);
  if (activeWindow_ == window)
    activeWindow_ = NoNative;
  // The form object stays in forms_ until Run's teardown, so pointers to it hold until then.
  if (gone == forms_.begin())
    Terminate();
}

void ShowMessage(const std::string& text) {
  Application.MessageBox(text);
}

} // namespace ui
