// The event rules of the application object, driven through the recording fake widget set.

#include "fixture_form.h"
#include "param_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fixture::Rig;
using fixture::TRuleForm;
using ui::Key;
using ui::KeyEvent;
using ui::ModAlt;
using ui::ModCtrl;
using ui::ModShift;
using ui::NativeId;
using ui::NoNative;

// The rule form open, its window active, the focus in Edit1 (a tab stop) and nothing recorded
// yet.
struct Active : Rig<TRuleForm> {
  // The ids are read once, so tests can raise events for a control and compare recorded ids
  // without going through the form again.
  NativeId e1, e2, e3, label;
  Active() {
    e1 = form->Edit1->Handle();
    e2 = form->Edit2->Handle();
    e3 = form->Edit3->Handle();
    label = form->Label1->Handle();
    // The window has to be active before the focus moves: the case FocusWhileInactive shows that
    // focus moves in an inactive window are treated differently.
    fake->Events().ActiveChanged(Window(), true);
    fake->MoveFocus(e1);
    // Entering a field can itself record a select-all, so the list is emptied last. Tests that
    // compare it with an exact list rely on that.
    fake->selectAllCalls.clear();
  }
  // These are the calls through which a widget set reports to the application. Tests use them
  // directly where a gesture of the fake, such as PressEnter or Click, would bundle too many
  // steps.
  ui::WidgetSetEvents& Events() const { return fake->Events(); }
};

// One gesture made on a fresh rig, and the number of editing-done events it must raise.
struct DoneCase {
  std::string name;
  std::function<void(Active&)> act;
  std::size_t editingDone; // how often, always for Edit1
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of the raw bytes of the struct. The same holds for the other PrintTo functions
// below.
void PrintTo(const DoneCase& c, std::ostream* out) {
  *out << c.name;
}

class EditingDone : public testing::TestWithParam<DoneCase> {};

// The form records the sender of each editing-done event in `done`. Its size gives the count, and
// the loop checks that no other control was named as the sender.
TEST_P(EditingDone, RaisedOnlyWhenEditingIsFinished) {
  Active rig;
  GetParam().act(rig);
  EXPECT_EQ(rig.form->done.size(), GetParam().editingDone);
  for (ui::TObject* sender : rig.form->done)
    EXPECT_EQ(sender, rig.form->Edit1);
}

// The modifiers are captured by value because the returned action is stored in the case table and
// runs long after this call has returned.
auto Enter(unsigned modifiers) {
  return [modifiers](Active& r) { r.fake->PressEnter(r.e1, modifiers); };
}

// Held modifiers do not change the result: a pressed and released Enter counts once with or
// without them. The later cases separate what finishes an edit (the release of Enter, the focus
// going to another control) from what does not.
INSTANTIATE_TEST_SUITE_P(
    Events, EditingDone,
    testing::Values(DoneCase{"Enter", Enter(0), 1}, DoneCase{"ShiftEnter", Enter(ModShift), 1},
                    DoneCase{"CtrlEnter", Enter(ModCtrl), 1},
                    DoneCase{"AltEnter", Enter(ModAlt), 1},
                    DoneCase{"ShiftCtrlEnter", Enter(ModShift | ModCtrl), 1},
                    DoneCase{"CtrlAltEnter", Enter(ModCtrl | ModAlt), 1},
                    DoneCase{"ShiftCtrlAltEnter", Enter(ModShift | ModCtrl | ModAlt), 1},
                    DoneCase{"EnterTwice",
                             [](Active& r) {
                               r.fake->PressEnter(r.e1);
                               r.fake->PressEnter(r.e1);
                             },
                             2},
                    DoneCase{"EnterHeldRepeats",
                             [](Active& r) {
                               // Key repeat arrives as several presses with a single release.
                               // Since the release is what finishes the edit, two presses and one
                               // release count once.
                               r.Events().KeyDown(r.e1, {Key::Enter, 0});
                               r.Events().KeyDown(r.e1, {Key::Enter, 0});
                               r.Events().KeyUp(r.e1, {Key::Enter, 0});
                             },
                             1},
                    DoneCase{"EnterPressedOnly",
                             [](Active& r) {
                               // Without a release the edit stays open, so the expected count is
                               // 0.
                               r.Events().KeyDown(r.e1, {Key::Enter, 0});
                             },
                             0},
                    DoneCase{"Escape",
                             [](Active& r) {
                               r.fake->Press(r.e1, {Key::Escape, 0}, char32_t{27});
                             },
                             0},
                    DoneCase{"TextChanged",
                             [](Active& r) {
                               // A character key goes through and the fake's text changes as well,
                               // yet typing alone finishes nothing.
                               r.fake->Press(r.e1, {Key::Other, 0}, U'5');
                               r.fake->texts[r.e1] = "5";
                             },
                             0},
                    DoneCase{"Close", [](Active& r) { r.Events().CloseRequested(r.Window()); }, 0},
                    DoneCase{"FocusToOtherControl", [](Active& r) { r.fake->MoveFocus(r.e3); }, 1},
                    DoneCase{"FocusByTab",
                             [](Active& r) {
                               // The empty braces mean that no character comes with the key. The
                               // application moves the focus itself on Tab, and leaving Edit1 that
                               // way counts once.
                               r.fake->Press(r.e1, {Key::Tab, 0}, {});
                             },
                             1},
                    DoneCase{"FocusWhileInactive",
                             [](Active& r) {
                               // The order matters: with the window already inactive, the move
                               // away from Edit1 must raise nothing.
                               r.Events().ActiveChanged(r.Window(), false);
                               r.fake->MoveFocus(r.e3);
                             },
                             0},
                    DoneCase{"FocusToNothing",
                             [](Active& r) { r.Events().FocusMoved(r.Window(), NoNative); }, 0},
                    DoneCase{"FocusAfterReactivation",
                             [](Active& r) {
                               // Losing and regaining activation neither finishes the edit nor
                               // forgets the field, so the later move to Edit3 still counts as
                               // leaving Edit1, once.
                               r.Events().ActiveChanged(r.Window(), false);
                               r.Events().ActiveChanged(r.Window(), true);
                               r.fake->MoveFocus(r.e3);
                             },
                             1},
                    DoneCase{"FocusBackFromAnotherApplication",
                             [](Active& r) {
                               // On return the focus is reported for the control that already had
                               // it. That is no departure, so the count stays 0.
                               r.Events().ActiveChanged(r.Window(), false);
                               r.Events().ActiveChanged(r.Window(), true);
                               r.Events().FocusMoved(r.Window(), r.e1);
                             },
                             0},
                    DoneCase{"ClickOnLabel", [](Active& r) { r.fake->Click(r.label); }, 0},
                    DoneCase{"ClickOnClientArea", [](Active& r) { r.fake->Click(r.Window()); }, 0}),
    ByName());

// The Enter that closes a dialog opened by an editing-done handler is pressed in the dialog;
// only its release reaches the field. That release must not finish the edit again, or the
// dialog would reopen for ever.
TEST(EditingDoneAfterDialog, ReleaseWithoutPressDoesNotReopenTheDialog) {
  Active rig;
  rig.form->onDone = [&](ui::TObject*) { rig.app.MessageBox("again?"); };
  // An answer pairs the index of the button with a callback that runs while the dialog is open.
  // Here the callback has the window lose and regain activation, as happens around a modal dialog.
  rig.fake->answers.push_back({0, [&] {
                                 rig.Events().ActiveChanged(rig.Window(), false);
                                 rig.Events().ActiveChanged(rig.Window(), true);
                               }});
  rig.fake->PressEnter(rig.e1);
  ASSERT_EQ(rig.fake->dialogs.size(), 1u);
  // This release has no matching press in the field, so both counts must stay at 1.
  rig.Events().KeyUp(rig.e1, {Key::Enter, 0});
  EXPECT_EQ(rig.form->done.size(), 1u);
  EXPECT_EQ(rig.fake->dialogs.size(), 1u);

  // A complete press and release afterwards counts again, which shows that ignoring the stray
  // release leaves no lasting block on the field.
  rig.fake->PressEnter(rig.e1);
  EXPECT_EQ(rig.form->done.size(), 2u);
}

// The press is remembered for one field only. The release in Edit3 does not match it and also uses
// it up, so the later release in Edit1 finds no press and `done` stays empty.
TEST(EditingDoneAfterDialog, PressInOneFieldReleaseInAnotherCountsForNeither) {
  Active rig;
  rig.Events().KeyDown(rig.e1, {Key::Enter, 0});
  rig.Events().KeyUp(rig.e3, {Key::Enter, 0});
  rig.Events().KeyUp(rig.e1, {Key::Enter, 0});
  EXPECT_TRUE(rig.form->done.empty());
}

// A key press in one field and the field that must have the focus afterwards. `from` and `to` both
// index the `edits` array of the test.
struct TabCase {
  std::string name;
  int from; // 1..3: Edit1..Edit3
  unsigned modifiers;
  int to;
};

void PrintTo(const TabCase& c, std::ostream* out) {
  *out << c.name;
}

class TabStops : public testing::TestWithParam<TabCase> {};

TEST_P(TabStops, MoveAmongTabStopsOnly) {
  Active rig;
  // The unused slot 0 lets the numbers 1 to 3 of the case select Edit1 to Edit3 directly.
  NativeId edits[] = {NoNative, rig.e1, rig.e2, rig.e3};
  NativeId from = edits[GetParam().from];
  rig.fake->MoveFocus(from);
  // The key must be reported as consumed, because the application has moved the focus itself and
  // the widget set must not act on the key as well.
  EXPECT_TRUE(rig.Events().KeyDown(from, {Key::Tab, GetParam().modifiers})) << "consumed";
  // With two tab stops, Tab and Shift+Tab from either one both lead to the other. Only the start
  // from Edit2 tells the directions apart: Tab gives the first stop, Edit3, and Shift+Tab the
  // last, Edit1.
  EXPECT_EQ(rig.fake->FocusIn(rig.Window()), edits[GetParam().to]);
}

// Tab stops in tab order: Edit3, Edit1. Edit2 is reached only by a click.
INSTANTIATE_TEST_SUITE_P(Keys, TabStops,
                         testing::Values(TabCase{"TabFromEdit3", 3, 0, 1},
                                         TabCase{"TabFromEdit1Wraps", 1, 0, 3},
                                         TabCase{"ShiftTabFromEdit3Wraps", 3, ModShift, 1},
                                         TabCase{"ShiftTabFromEdit1", 1, ModShift, 3},
                                         TabCase{"TabFromNonStop", 2, 0, 3},
                                         TabCase{"ShiftTabFromNonStop", 2, ModShift, 1}),
                         ByName());

TEST(TabStops, RunFocusesTheFirstTabStop) {
  Rig<TRuleForm> rig;
  // Both handles are taken before Run, which destroys the form and sets the rig's pointer to null
  // before it returns.
  NativeId window = rig.Window();
  NativeId edit3 = rig.form->Edit3->Handle();
  rig.app.Run();
  EXPECT_EQ(rig.fake->shown, std::vector<NativeId>{window});
  EXPECT_EQ(rig.fake->focusCalls, std::vector<NativeId>{edit3});
}

// A typed character, the byte the key-press handler must receive for it, and whether the character
// goes on to the field.
struct CharCase {
  std::string name;
  int field; // 1: plain, 3: digits only
  char32_t typed;
  // The handler takes a single char, so code points up to 127 arrive unchanged and higher ones as
  // '?'. U+007F gives '\x7f', while U+0080 and U+20AC both give '?'.
  char handlerSees;
  bool fieldSees;
};

void PrintTo(const CharCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyPress : public testing::TestWithParam<CharCase> {};

// The handler is called exactly once for each character, even for one the field never gets: a
// letter typed into the digits-only field is recorded in `keys` while Char returns false.
TEST_P(KeyPress, HandlerAndFieldSee) {
  Active rig;
  NativeId field = GetParam().field == 1 ? rig.e1 : rig.e3;
  EXPECT_EQ(rig.Events().Char(field, GetParam().typed), GetParam().fieldSees);
  EXPECT_EQ(rig.form->keys, std::vector<char>{GetParam().handlerSees});
}

// The cases sit on the borders of the rules: 127 and 128 around the change to '?', and '/' and ':'
// as the ASCII neighbours of '0' and '9'. The '?' stands in only for the handler; the plain field
// still accepts the original character. Backspace passes the digits-only filter, while Enter and
// Escape reach neither kind of field.
INSTANTIATE_TEST_SUITE_P(Characters, KeyPress,
                         testing::Values(CharCase{"Letter", 1, U'a', 'a', true},
                                         CharCase{"Digit", 1, U'5', '5', true},
                                         CharCase{"Backspace", 1, U'\b', '\b', true},
                                         CharCase{"CtrlC", 1, char32_t{3}, '\x03', true},
                                         CharCase{"Del127", 1, char32_t{127}, '\x7f', true},
                                         CharCase{"Latin1", 1, U'\u00e9', '?', true},
                                         CharCase{"Code128", 1, char32_t{128}, '?', true},
                                         CharCase{"Euro", 1, U'\u20ac', '?', true},
                                         CharCase{"Emoji", 1, U'\U0001f600', '?', true},
                                         CharCase{"Enter", 1, U'\r', '\r', false},
                                         CharCase{"Escape", 1, char32_t{27}, '\x1b', false},
                                         CharCase{"NumbersOnlyLetter", 3, U'a', 'a', false},
                                         CharCase{"NumbersOnlyBlank", 3, U' ', ' ', false},
                                         CharCase{"NumbersOnlyMinus", 3, U'-', '-', false},
                                         CharCase{"NumbersOnlyNonAscii", 3, U'\u00e9', '?', false},
                                         CharCase{"NumbersOnlyDigit", 3, U'7', '7', true},
                                         CharCase{"NumbersOnlyZero", 3, U'0', '0', true},
                                         CharCase{"NumbersOnlyNine", 3, U'9', '9', true},
                                         CharCase{"NumbersOnlySlash", 3, U'/', '/', false},
                                         CharCase{"NumbersOnlyColon", 3, U':', ':', false},
                                         CharCase{"NumbersOnlyBackspace", 3, U'\b', '\b', true},
                                         CharCase{"NumbersOnlyEnter", 3, U'\r', '\r', false}),
                         ByName());

TEST(KeyPress, HandlerDiscardsWithZero) {
  Active rig;
  // The handler gets the character by reference, and setting it to 0 keeps it from the field. 'y'
  // is left unchanged and so passes.
  rig.form->onKey = [](char& key) {
    if (key == 'x')
      key = 0;
  };
  EXPECT_FALSE(rig.Events().Char(rig.e1, U'x'));
  EXPECT_TRUE(rig.Events().Char(rig.e1, U'y'));
}

// One Enter has three separate effects: the handler sees '\r', the field is refused the character,
// and the release finishes the edit once.
TEST(KeyPress, EnterReachesTheHandlerButNotTheField) {
  Active rig;
  EXPECT_FALSE(rig.fake->PressEnter(rig.e1));
  EXPECT_EQ(rig.form->keys, std::vector<char>{'\r'});
  EXPECT_EQ(rig.form->done.size(), 1u);
}

TEST(Focus, TheWindowKeepsTheControlThatHadItsFocusThroughDeactivation) {
  Active rig;
  rig.fake->MoveFocus(rig.e3);
  rig.Events().ActiveChanged(rig.Window(), false);
  // The window is inactive here, yet it still names Edit3. The cases that leave a field after
  // reactivation depend on this memory.
  EXPECT_EQ(rig.Events().FocusedControl(rig.Window()), rig.e3);
  rig.Events().ActiveChanged(rig.Window(), true);
  EXPECT_EQ(rig.Events().FocusedControl(rig.Window()), rig.e3);
  EXPECT_EQ(rig.Events().FocusedControl(rig.e3), NoNative) << "a control is no window";
}

TEST(Selection, KeyboardEntrySelectsAtOnce) {
  Active rig;
  // No mouse button is down when Edit3 gets the focus, so there is no release to wait for and the
  // selection is made immediately.
  rig.fake->Press(rig.e1, {Key::Tab, 0}, {});
  EXPECT_EQ(rig.fake->selectAllCalls, std::vector<NativeId>{rig.e3});
}

TEST(Selection, FirstClickSelectsOnButtonUp) {
  Active rig;
  // The press is reported before the focus moves, which is how the application can tell entry by
  // mouse from entry by keyboard.
  rig.Events().ButtonDown(rig.e3, ui::MouseButton::Left);
  rig.fake->MoveFocus(rig.e3);
  EXPECT_TRUE(rig.fake->selectAllCalls.empty()) << "the press places the caret first";
  // Selecting waits for the release; a selection made earlier would be lost when the press places
  // the caret.
  rig.Events().ButtonUp(rig.e3, ui::MouseButton::Left);
  EXPECT_EQ(rig.fake->selectAllCalls, std::vector<NativeId>{rig.e3});

  // Edit3 already has the focus, so this click is no entry and the count stays at 1.
  rig.fake->Click(rig.e3);
  EXPECT_EQ(rig.fake->selectAllCalls.size(), 1u) << "a second click places the caret";
}

TEST(Selection, OnlyTheLeftButtonSelects) {
  for (auto [button, selects] :
       {std::pair{ui::MouseButton::Middle, false}, std::pair{ui::MouseButton::Right, false},
        std::pair{ui::MouseButton::Left, true}}) {
    // A new rig for each button puts the focus back in Edit1, so each click really enters Edit3.
    Active rig;
    rig.fake->Click(rig.e3, button);
    EXPECT_EQ(rig.fake->FocusIn(rig.Window()), rig.e3);
    // The focus moves and Edit1's edit finishes with any of the three buttons; only the selection
    // depends on which one it was.
    EXPECT_EQ(rig.form->done.size(), 1u) << "leaving Edit1 finishes its edit";
    EXPECT_EQ(rig.fake->selectAllCalls.size(), selects ? 1u : 0u)
        << "button " << static_cast<int>(button);
  }
}

// The dialog comes up in the middle of the click, as Edit1 is left. Its closing must not bring
// about a selection that the middle button would not have made by itself.
TEST(Selection, MiddleClickWithDialogSelectsNothing) {
  Active rig;
  rig.form->onDone = [&](ui::TObject*) { rig.app.MessageBox("bad"); };
  rig.fake->Click(rig.e3, ui::MouseButton::Middle);
  ASSERT_EQ(rig.fake->dialogs.size(), 1u);
  EXPECT_TRUE(rig.fake->selectAllCalls.empty());
}

TEST(Selection, ClickOnLabelSelectsNothing) {
  Active rig;
  rig.fake->Click(rig.label);
  EXPECT_TRUE(rig.fake->selectAllCalls.empty());
  // A label takes no focus, so Edit1 keeps it and there is no newly entered field to select.
  EXPECT_EQ(rig.fake->FocusIn(rig.Window()), rig.e1);
}

TEST(Selection, EnterSelectsAfterEditingDone) {
  Active rig;
  // A count the handler could not record here, so the test also fails if the handler never runs.
  std::size_t selectedBeforeHandler = 99;
  rig.form->onDone = [&](ui::TObject*) { selectedBeforeHandler = rig.fake->selectAllCalls.size(); };
  rig.fake->PressEnter(rig.e1);
  EXPECT_EQ(selectedBeforeHandler, 0u);
  // The handler saw an empty list and one entry is there afterwards, so the selection follows the
  // handler and covers any text the handler puts in the field.
  EXPECT_EQ(rig.fake->selectAllCalls, std::vector<NativeId>{rig.e1});
}

// A field entered by a click or by Tab, while leaving the other field raises a dialog (the
// message of a bad pole count, the report of a bad port number).
struct InterruptCase {
  std::string name;
  int from; // 1 or 3: Edit1 or Edit3, both tab stops
  bool byClick;
  bool report; // leaving `from` throws, and the default report shows
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

class SelectionAfterDialog : public testing::TestWithParam<InterruptCase> {};

// Leaving `from` raises the dialog while the focus is on its way to `to`. The selection of `to`
// must wait until the dialog has closed, and then happen exactly once.
TEST_P(SelectionAfterDialog, TheEnteredFieldIsSelectedOnceTheDialogCloses) {
  Active rig;
  NativeId from = GetParam().from == 1 ? rig.e1 : rig.e3;
  NativeId to = from == rig.e1 ? rig.e3 : rig.e1;
  rig.fake->MoveFocus(from);
  rig.fake->selectAllCalls.clear();
  // The handler is installed only after the focus has reached `from`. Set earlier, it would open a
  // dialog during the preparation, when the cases starting at Edit3 leave Edit1.
  rig.form->onDone = [&](ui::TObject*) {
    if (GetParam().report)
      throw std::runtime_error("bad");
    rig.app.MessageBox("bad");
  };
  std::size_t selectedWhileOpen = 99;
  // While the dialog is open the window loses activation, the selections so far are counted, and
  // then activation and focus come back to `to`. The repeated focus report must not lead to a
  // second selection.
  rig.fake->answers.push_back({0, [&] {
                                 rig.Events().ActiveChanged(rig.Window(), false);
                                 selectedWhileOpen = rig.fake->selectAllCalls.size();
                                 rig.Events().ActiveChanged(rig.Window(), true);
                                 rig.Events().FocusMoved(rig.Window(), to);
                               }});
  if (GetParam().byClick)
    rig.fake->Click(to);
  else
    rig.fake->Press(from, {Key::Tab, 0}, {});
  ASSERT_EQ(rig.fake->dialogs.size(), 1u);
  EXPECT_EQ(rig.fake->FocusIn(rig.Window()), to);
  // The starting value 99 makes this fail as well if the dialog's callback was never run.
  EXPECT_EQ(selectedWhileOpen, 0u);
  EXPECT_EQ(rig.fake->selectAllCalls, std::vector<NativeId>{to});

  // Nothing of the interrupted entry may be left pending, or this click would select the text
  // again.
  rig.fake->Click(to);
  EXPECT_EQ(rig.fake->selectAllCalls.size(), 1u) << "the next click places the caret";
}

INSTANTIATE_TEST_SUITE_P(Selection, SelectionAfterDialog,
                         testing::Values(InterruptCase{"MessageThenClick", 1, true, false},
                                         InterruptCase{"ReportThenClick", 3, true, true},
                                         InterruptCase{"MessageThenTab", 1, false, false},
                                         InterruptCase{"ReportThenTab", 3, false, true}),
                         ByName());

struct SelectKeyCase {
  std::string name;
  Key key;
  unsigned modifiers;
  bool selects;
};

void PrintTo(const SelectKeyCase& c, std::ostream* out) {
  *out << c.name;
}

class SelectAllKey : public testing::TestWithParam<SelectKeyCase> {};

// Ctrl must be held, Shift makes no difference and Alt rules the shortcut out. KeyDown returns
// false even when it selects, so the key is not reported as consumed.
TEST_P(SelectAllKey, OnlyCtrlA) {
  Active rig;
  EXPECT_FALSE(rig.Events().KeyDown(rig.e1, {GetParam().key, GetParam().modifiers}));
  EXPECT_EQ(rig.fake->selectAllCalls.size(), GetParam().selects ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, SelectAllKey,
                         testing::Values(SelectKeyCase{"CtrlA", Key::A, ModCtrl, true},
                                         SelectKeyCase{"CtrlShiftA", Key::A, ModCtrl | ModShift,
                                                       true},
                                         SelectKeyCase{"CtrlAltA", Key::A, ModCtrl | ModAlt, false},
                                         SelectKeyCase{"AltA", Key::A, ModAlt, false},
                                         SelectKeyCase{"PlainA", Key::A, 0, false},
                                         SelectKeyCase{"CtrlOther", Key::Other, ModCtrl, false}),
                         ByName());

// The text begins with a full stop because the report appends it directly to the exception's
// message.
const char* const kReportTail = ".\n\nPress OK to ignore and risk data corruption.\n"
                                "Press Abort to kill the program.";

TEST(ExceptionReport, ShowsTheDefaultReport) {
  Active rig;
  // The message holds a percent sign, markup and an ampersand, so any formatting, markup or
  // mnemonic handling would show up in the compared text.
  rig.form->onDone = [](ui::TObject*) { throw std::runtime_error("50% <b>&done</b>"); };
  rig.fake->PressEnter(rig.e1);
  ASSERT_EQ(rig.fake->dialogs.size(), 1u);
  const ui::DialogSpec& d = rig.fake->dialogs[0];
  EXPECT_EQ(d.title, "paramtool");
  EXPECT_EQ(d.icon, ui::DialogIcon::Error);
  EXPECT_EQ(d.buttons, (std::vector<std::string>{"&OK", "Abort"}));
  // Both numbers index `buttons`, so Enter and Escape alike mean "&OK".
  EXPECT_EQ(d.defaultButton, 0u);
  EXPECT_EQ(d.cancelButton, 0u);
  EXPECT_EQ(d.text, std::string("50% <b>&done</b>") + kReportTail);
}

TEST(ExceptionReport, OkCarriesOn) {
  Active rig;
  rig.form->onDone = [](ui::TObject*) { throw std::runtime_error("boom"); };
  // One answer is prepared for two reports. The second finds the queue empty, and the program must
  // not quit then either.
  rig.fake->answers.push_back({0, {}});
  rig.fake->PressEnter(rig.e1);
  rig.fake->PressEnter(rig.e1);
  EXPECT_EQ(rig.form->done.size(), 2u);
  EXPECT_EQ(rig.fake->dialogs.size(), 2u);
  EXPECT_EQ(rig.fake->quitCalls, 0);
}

// Escape and the close box dismiss the report: that answers OK, never Abort.
TEST(ExceptionReport, DismissedCarriesOnAsOk) {
  Active rig;
  rig.form->onDone = [](ui::TObject*) { throw std::runtime_error("boom"); };
  // No button index at all stands for a dialog that was dismissed without pressing a button.
  rig.fake->answers.push_back({std::nullopt, {}});
  rig.fake->PressEnter(rig.e1);
  rig.fake->PressEnter(rig.e1);
  EXPECT_EQ(rig.form->done.size(), 2u);
  EXPECT_EQ(rig.fake->quitCalls, 0);
}

TEST(ExceptionReport, AbortFromKeyPressHandlerTerminates) {
  Rig<TRuleForm> rig;
  NativeId window = rig.Window();
  NativeId e1 = rig.form->Edit1->Handle();
  rig.form->onKey = [](char&) { throw std::runtime_error("boom"); };
  // Index 1 is the Abort button.
  rig.fake->answers.push_back({1, {}});
  // The loop runs the script's steps in turn. The second is reached only if Abort failed to end
  // the loop, and then it reports the failure.
  rig.fake->script = {[&] { rig.fake->Events().Char(e1, U'1'); },
                      [&] { ADD_FAILURE() << "the loop ran on after Abort"; }};
  rig.app.Run();
  EXPECT_EQ(rig.fake->quitCalls, 1);
  // Abort still takes the orderly way out: Run destroys the window once and the form's pointer
  // becomes null.
  EXPECT_EQ(rig.fake->destroyed, std::vector<NativeId>{window});
  EXPECT_EQ(rig.form, nullptr);
}

// Run is not used here, so the form outlives the Abort and its records can still be read. The
// second Enter, the focus move and the character must add nothing to them.
TEST(ExceptionReport, AfterAbortEventsAreIgnored) {
  Active rig;
  rig.form->onDone = [](ui::TObject*) { throw std::runtime_error("boom"); };
  rig.fake->answers.push_back({1, {}});
  rig.fake->PressEnter(rig.e1);
  EXPECT_EQ(rig.fake->quitCalls, 1);
  rig.fake->PressEnter(rig.e1);
  rig.fake->MoveFocus(rig.e3);
  rig.Events().Char(rig.e1, U'1');
  EXPECT_EQ(rig.form->done.size(), 1u);
  EXPECT_EQ(rig.form->keys, std::vector<char>{'\r'}) << "only the first Enter's character";
  EXPECT_EQ(rig.fake->dialogs.size(), 1u);
}

// What the report does not take (an exception of another type than std::exception) and what
// fails in the report itself end the program at the widget set's callback boundary: one line
// on standard error and exit status 1, never an unwinding through the toolkit's frames.
TEST(CallbackBoundaryDeathTest, AnExceptionOfUnknownTypeEndsTheProgramWithOneLine) {
  Active rig;
  rig.form->onDone = [](ui::TObject*) { throw 42; };
  // The statement runs in a child process, so the exit does not end the test program. The anchors
  // in the pattern demand that this one line is the whole error output.
  EXPECT_EXIT(rig.fake->PressEnter(rig.e1), testing::ExitedWithCode(1),
              "^paramtool: unexpected error in an event handler: an exception of unknown type\n$");
}

TEST(CallbackBoundaryDeathTest, AReportThatFailsEndsTheProgramWithItsError) {
  Active rig;
  rig.form->onDone = [](ui::TObject*) { throw std::runtime_error("boom"); };
  // The failure comes from inside the report's own dialog. The line then carries this second
  // message, not the "boom" that caused the report.
  rig.fake->answers.push_back({0, [] { throw std::runtime_error("no dialog can be shown"); }});
  EXPECT_EXIT(rig.fake->PressEnter(rig.e1), testing::ExitedWithCode(1),
              "^paramtool: unexpected error in an event handler: no dialog can be shown\n$");
}

TEST(Application, MessageBoxShowsTextLiterallyWithOneButton) {
  Rig<TRuleForm> rig;
  rig.app.MessageBox("100% & <i>more</i>");
  ASSERT_EQ(rig.fake->dialogs.size(), 1u);
  const ui::DialogSpec& d = rig.fake->dialogs[0];
  EXPECT_EQ(d.title, "paramtool");
  EXPECT_EQ(d.text, "100% & <i>more</i>");
  EXPECT_EQ(d.icon, ui::DialogIcon::None);
  EXPECT_EQ(d.buttons, std::vector<std::string>{"&OK"});
  EXPECT_EQ(d.defaultButton, 0u);
  EXPECT_EQ(d.cancelButton, 0u);
}

TEST(Application, InitializeHandsTitleAndIconToTheWidgetSet) {
  Rig<TRuleForm> rig;
  EXPECT_EQ(rig.app.Title(), "paramtool");
  EXPECT_EQ(rig.fake->title, "paramtool");
  // The embedded icon is the 64-pixel PNG image: the signature, then the header chunk with
  // the width and the height (big-endian).
  std::string_view png = rig.fake->icon.image;
  // The length is given because the literal contains NUL bytes, at which a plain conversion would
  // stop. The 16 bytes are the 8 of the signature, the chunk length 13 (its last byte is '\r') and
  // "IHDR".
  EXPECT_EQ(png.substr(0, 16), std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  // Width and height take four bytes each, and 0x40 is 64.
  EXPECT_EQ(png.substr(16, 8), std::string_view("\0\0\0\x40\0\0\0\x40", 8));
}

TEST(Application, CloseOfTheMainWindowEndsTheLoop) {
  Rig<TRuleForm> rig;
  rig.fake->script = {[&] { rig.fake->Events().CloseRequested(rig.Window()); },
                      [&] { ADD_FAILURE() << "the loop ran on after the close"; }};
  rig.app.Run();
  EXPECT_EQ(rig.fake->quitCalls, 1);
  EXPECT_TRUE(rig.form == nullptr);
}

// Another program destroys a window: the main window's going ends the loop as a close does,
// another window's does not; neither is destroyed again nor asked anything once gone.
struct GoneCase {
  std::string name;
  bool mainWindow;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
  *out << c.name;
}

class DestroyedFromOutside : public testing::TestWithParam<GoneCase> {};

TEST_P(DestroyedFromOutside, IsForgottenAndTheMainWindowEndsTheProgram) {
  Rig<TRuleForm> rig;
  TRuleForm* second = nullptr;
  rig.app.CreateForm(second);
  // The handles are kept as plain values because both forms are gone by the time the results are
  // compared.
  NativeId main = rig.Window();
  NativeId other = second->Handle();
  NativeId gone = GetParam().mainWindow ? main : other;
  bool ranOn = false;
  // If the other window goes, the loop carries on to the second step and the close in the third
  // ends it. If the main window goes, the first step already ends the loop and `ranOn` stays
  // false.
  rig.fake->script = {[&] { rig.fake->DestroyFromOutside(gone); }, [&] { ranOn = true; },
                      [&] { rig.fake->Events().CloseRequested(main); }};
  rig.app.Run();
  EXPECT_EQ(ranOn, !GetParam().mainWindow);
  EXPECT_EQ(rig.fake->quitCalls, 1);
  // Only the window that was still there is destroyed by the program; the one that went by itself
  // must not appear in the list.
  EXPECT_EQ(rig.fake->destroyed, std::vector<NativeId>{GetParam().mainWindow ? other : main});
  EXPECT_EQ(rig.fake->touchedAfterGone, std::vector<NativeId>{});
  EXPECT_EQ(rig.form, nullptr);
  EXPECT_EQ(second, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Windows, DestroyedFromOutside,
                         testing::Values(GoneCase{"MainWindow", true},
                                         GoneCase{"OtherWindow", false}),
                         ByName{});

// The main window goes while a handler's dialog is open: the handler carries on with its
// fields, which ask the widget set nothing more, and the program ends once it is done.
TEST(Application, MainWindowGoneUnderADialogEndsTheProgramOnceTheHandlerIsDone) {
  Rig<TRuleForm> rig;
  auto handler = [&](ui::TObject*) {
    rig.app.MessageBox("Fehler");
    // The window no longer exists at this point, but the form and its fields do until the handler
    // returns. The text must therefore come back from the field itself, without a call to the
    // widget set.
    rig.form->Edit3->SetText("4");
    rig.form->Edit3->SelectAll();
    EXPECT_EQ(rig.form->Edit3->Text(), "4");
  };
  // The window disappears while MessageBox is still waiting, so the handler resumes with its
  // form's window already gone.
  rig.fake->answers.push_back({0, [&] { rig.fake->DestroyFromOutside(rig.Window()); }});
  bool ranOn = false;
  // Run puts the focus in Edit3, the first tab stop.
  rig.fake->script = {[&] {
                        rig.form->onDone = handler;
                        rig.fake->PressEnter(rig.form->Edit3->Handle());
                      },
                      [&] { ranOn = true; }};
  rig.app.Run();
  EXPECT_EQ(rig.form, nullptr);
  EXPECT_EQ(rig.fake->dialogs.size(), 1u);
  EXPECT_FALSE(ranOn);
  // The only window went from outside, so there is nothing left for the program to destroy.
  EXPECT_EQ(rig.fake->destroyed, std::vector<NativeId>{});
  EXPECT_EQ(rig.fake->touchedAfterGone, std::vector<NativeId>{});
}

// With no script the loop ends by itself, and Run then clears up in reverse order of creation.
// Both pointers filled by CreateForm are reset to null.
TEST(Application, RunDestroysTheWindowsLastCreatedFirst) {
  Rig<TRuleForm> rig;
  TRuleForm* second = nullptr;
  rig.app.CreateForm(second);
  std::vector<NativeId> created{rig.Window(), second->Handle()};
  rig.app.Run();
  EXPECT_EQ(rig.fake->destroyed, (std::vector<NativeId>{created[1], created[0]}));
  EXPECT_EQ(rig.form, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(rig.fake->shown, std::vector<NativeId>{created[0]}) << "only the main window";
}

struct TitleCase {
  std::string path;
  std::string title;
};

// PrintToString puts quotes around the path, which keeps the empty one visible in a failure
// message.
void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.path);
}

class TitleFromPath : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromPath, FileNameWithoutDirectoryAndExtension) {
  EXPECT_EQ(ui::TitleFromPath(GetParam().path), GetParam().title);
}

// Both kinds of slash separate directories, and only the last extension is dropped, so "a.b.c"
// gives "a.b". A dot that begins the file name starts no extension, and a dot in a directory name
// does not count. The cases go by number, as paths contain characters that test names may not.
INSTANTIATE_TEST_SUITE_P(Paths, TitleFromPath,
                         testing::Values(TitleCase{"/usr/bin/machparam", "machparam"},
                                         TitleCase{"C:\\x\\machparam.exe", "machparam"},
                                         TitleCase{"a.b.c", "a.b"}, TitleCase{".hidden", ".hidden"},
                                         TitleCase{"/opt/x.d/.hidden", ".hidden"},
                                         TitleCase{"/opt/x.d/tool", "tool"},
                                         TitleCase{"machparam", "machparam"}, TitleCase{"", ""}));

} // namespace
