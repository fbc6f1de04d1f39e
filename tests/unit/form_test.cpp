// Building windows from form descriptions: the parser and loader refusing broken texts, the
// real embedded description, the resource lookup, and density scaling.

#include "app/main.h"
#include "fixture_form.h"
#include "param_name.h"
#include "ui/resources.h"
#include "ui/scaling.h"
#include "ui/stream_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using fixture::Rig;
using fixture::TFixForm;
using ui::NativeId;
using ui::Rect;

// One refused text and what its refusal must say. The name identifies the case in the test output;
// line and says are checked apart from each other, so a right message on a wrong line still fails.
struct BrokenCase {
  std::string name;
  std::string text;
  // Counted from 1, blank and comment lines included. An error found only at the end of the text
  // carries the last line: "Empty" is a comment and a blank line, hence 2. A member left without a
  // control is charged to the form's own object line, 1.
  int line;
  std::string says; // part of the message after the line number
};

// GoogleTest finds this overload through the argument's namespace and prints a failing parameter
// by its name, where it would otherwise dump the bytes of the struct.
void PrintTo(const BrokenCase& c, std::ostream* out) {
  *out << c.name;
}

class BrokenDescription : public testing::TestWithParam<BrokenCase> {};

// Loads the text into a bare form, with no application or window, and expects a
// FormDescriptionError. An exception of another type is not caught here, so GoogleTest reports it
// as a failure of the case.
TEST_P(BrokenDescription, IsRefusedNamingTheLine) {
  TFixForm form;
  try {
    form.LoadText(GetParam().text);
    // Reached only if loading threw nothing. FAIL records the failure and returns from the test,
    // so a text that is accepted cannot pass unnoticed.
    FAIL() << "accepted";
  } catch (const ui::FormDescriptionError& e) {
    EXPECT_EQ(e.Line(), GetParam().line);
    // The line has to stand in the message as well as in Line(). The rfind from position 0 can
    // match only at the start, which makes it a test for the prefix.
    std::string prefix = "form description line " + std::to_string(GetParam().line) + ": ";
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// The four controls every TFixForm description must bind, after the given lines.
std::string Fix(const std::string& extra) {
  return "object Fix: TFixForm\n" + extra +
         "  object Edit1: TEdit\n  end\n"
         "  object Edit2: TEdit\n  end\n"
         "  object Edit3: TEdit\n  end\n"
         "  object Label1: TStaticText\n  end\n"
         "end\n";
}

// Many of these texts describe fewer than the four controls a TFixForm needs. They still expect
// their own error, so the loader must report a bad line before it looks for members without a
// control. "FocusControlOfNoControl" does describe all four: the name may belong to a control
// further down, so it can be judged only once the controls are known.
INSTANTIATE_TEST_SUITE_P(
    Loader, BrokenDescription,
    testing::Values(
        BrokenCase{"Empty", "# nothing here\n\n", 2, "empty description"},
        BrokenCase{"NoObjectKeyword", "form Fix: TFixForm\nend\n", 1, "\"object\" expected"},
        BrokenCase{"MissingColon", "object Fix TFixForm\nend\n", 1, "\":\" expected"},
        BrokenCase{"MissingEquals", Fix("  Left 5\n"), 2, "\"=\" expected"},
        BrokenCase{"MissingValue", Fix("\n  Left =\n"), 3, "value expected"},
        BrokenCase{"UnterminatedString", Fix("  Caption = \"open\n"), 2, "unterminated string"},
        BrokenCase{"UnknownEscape", Fix("  Caption = \"a\\n\"\n"), 2, "unknown escape"},
        BrokenCase{"MalformedNumber", Fix("  Left = 12px\n"), 2, "malformed number"},
        BrokenCase{"NumberOutOfRange", Fix("  Left = 2147483648\n"), 2, "out of range"},
        BrokenCase{"TrailingText", Fix("  Left = 5 6\n"), 2, "unexpected text"},
        BrokenCase{"MissingEnd", "object Fix: TFixForm\n  object Edit1: TEdit\n  end\n", 3,
                   "\"end\" of object \"Fix\" (line 1) missing"},
        BrokenCase{"TextAfterEnd", Fix("") + "\nend\n", 12, "text after the final"},
        BrokenCase{"WrongClass", "object Fix: TOtherForm\nend\n", 1,
                   "describes TOtherForm, not TFixForm"},
        BrokenCase{"UnknownFormProperty", Fix("  Colour = 5\n"), 2,
                   "unknown property Colour of TFixForm"},
        BrokenCase{"UnknownEditProperty",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n    Caption = \"x\"\n  end\nend\n",
                   3, "unknown property Caption of TEdit"},
        BrokenCase{"UnknownLabelProperty",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    NumbersOnly = True\n  end\nend\n",
                   3, "unknown property NumbersOnly of TStaticText"},
        BrokenCase{"WrongValueKind", Fix("  DesignTimePPI = True\n"), 2,
                   "property DesignTimePPI expects a number"},
        BrokenCase{"QuotedBoolean",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n    TabStop = \"False\"\n"
                   "  end\nend\n",
                   3, "property TabStop expects True or False"},
        BrokenCase{"UnknownEnumValue", Fix("  BorderStyle = bsFloating\n"), 2,
                   "unknown value bsFloating of BorderStyle"},
        // Known values that no widget set honours are refused, not shown as another.
        BrokenCase{"SizeableBorder", Fix("  BorderStyle = bsSizeable\n"), 2,
                   "value bsSizeable of BorderStyle is not supported"},
        BrokenCase{"NoBorder", Fix("  BorderStyle = bsNone\n"), 2,
                   "value bsNone of BorderStyle is not supported"},
        BrokenCase{"DialogBorder", Fix("  BorderStyle = bsDialog\n"), 2,
                   "value bsDialog of BorderStyle is not supported"},
        BrokenCase{"SizeableToolBorder", Fix("\n  BorderStyle = bsSizeToolWin\n"), 3,
                   "value bsSizeToolWin of BorderStyle is not supported"},
        BrokenCase{"FixedPitch",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    Font.Pitch = fpFixed\n  end\nend\n",
                   3, "value fpFixed of Font.Pitch is not supported"},
        BrokenCase{"ProofQuality",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    Font.Quality = fqProof\n  end\nend\n",
                   3, "value fqProof of Font.Quality is not supported"},
        BrokenCase{"AntialiasedQuality",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    Font.Quality = fqAntialiased\n  end\nend\n",
                   3, "value fqAntialiased of Font.Quality is not supported"},
        BrokenCase{"ZeroDesignDensity", Fix("  DesignTimePPI = 0\n"), 2, "must be positive"},
        BrokenCase{"UnknownKind", "object Fix: TFixForm\n\n  object Edit1: TButton\n  end\nend\n",
                   3, "unknown kind TButton"},
        BrokenCase{"ControlWithoutMember",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n  end\n"
                   "  object Edit9: TEdit\n  end\nend\n",
                   4, "no member Edit9 in TFixForm"},
        BrokenCase{"ControlOfOtherKind",
                   "object Fix: TFixForm\n  object Label1: TEdit\n  end\nend\n", 2,
                   "Label1 is not a TEdit member"},
        BrokenCase{"SecondControlOfOneName",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n  end\n"
                   "  object Edit1: TEdit\n  end\nend\n",
                   4, "second control named Edit1"},
        BrokenCase{"NestedControl",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n"
                   "    object Edit2: TEdit\n    end\n  end\nend\n",
                   3, "TEdit cannot hold other controls"},
        BrokenCase{"MemberWithoutControl",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n  end\nend\n", 1,
                   "member Edit2 has no control"},
        BrokenCase{"UnknownHandler",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n    OnEditingDone = Finish\n"
                   "  end\nend\n",
                   3, "no handler Finish in TFixForm"},
        BrokenCase{"HandlerOfOtherSignature",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n    OnKeyPress = Done\n"
                   "  end\nend\n",
                   3, "Done does not fit OnKeyPress"},
        BrokenCase{"FocusControlOfNoControl",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    FocusControl = Edit9\n  end\n  object Edit1: TEdit\n  end\n"
                   "  object Edit2: TEdit\n  end\n  object Edit3: TEdit\n  end\nend\n",
                   3, "no control Edit9 for FocusControl"},
        BrokenCase{"FocusControlQuoted",
                   "object Fix: TFixForm\n  object Label1: TStaticText\n"
                   "    FocusControl = \"Edit1\"\n  end\nend\n",
                   3, "property FocusControl expects a name"},
        BrokenCase{"HandlerNameQuoted",
                   "object Fix: TFixForm\n  object Edit1: TEdit\n    OnEditingDone = \"Done\"\n"
                   "  end\nend\n",
                   3, "expects a name"}),
    ByName());

// Each line of this text ends in CR LF, and a comment also follows the form's object line. Loading
// must neither throw nor let the carriage returns into a value.
TEST(Description, CommentsBlankLinesAndCrLfAreAccepted) {
  TFixForm form;
  form.LoadText(
      "# head\r\nobject Fix: TFixForm # the form\r\n\r\n  Caption = \"a \\\"b\\\" \\\\\"\r\n"
      "  object Edit1: TEdit\r\n  end\r\n  object Edit2: TEdit\r\n  end\r\n"
      "  object Edit3: TEdit\r\n  end\r\n  object Label1: TStaticText\r\n"
      "    Left = -4\r\n  end\r\nend\r\n");
  EXPECT_EQ(form.Caption, "a \"b\" \\");
  EXPECT_EQ(form.Label1->Bounds.Left, -4);
}

// The frames every widget set draws: a fixed size, the caption bar normal or a tool window's.
struct TSingleForm : TFixForm {
  // Loading from this constructor works because the TFixForm part is already complete: its member
  // pointers are initialised and its PublishedControls and PublishedHandlers are the overrides in
  // force. LoadText passes TFixForm's ClassName, so the text has to name TFixForm, not the derived
  // class.
  TSingleForm() { LoadText(Fix("  BorderStyle = bsSingle\n")); }
};
struct TToolForm : TFixForm {
  TToolForm() { LoadText(Fix("  BorderStyle = bsToolWindow\n")); }
};

// Each Rig brings its own application and fake widget set, so the three windows don't mix. The
// check reads what the fake was told about the window, not just the property of the form.
TEST(Description, EachAcceptedBorderStyleReachesTheWindow) {
  Rig<TSingleForm> single;
  EXPECT_FALSE(single.fake->windows.at(single.Window()).toolWindow);
  Rig<TToolForm> tool;
  EXPECT_TRUE(tool.fake->windows.at(tool.Window()).toolWindow);
  // TRuleForm's description has no BorderStyle line, so this pins the default: bsSingle, with the
  // normal caption bar.
  Rig<fixture::TRuleForm> unset;
  EXPECT_EQ(unset.form->BorderStyle, ui::TFormBorderStyle::bsSingle);
  EXPECT_FALSE(unset.fake->windows.at(unset.Window()).toolWindow);
}

// Edit1 is described first but has TabOrder 3, so it must come last in Controls(), while Label1,
// described last with TabOrder 0, comes first.
TEST(Description, ControlsAreKeptInTabOrderAndBoundToTheirMembers) {
  fixture::TRuleForm form;
  std::vector<std::string> order;
  for (const auto& c : form.Controls())
    order.push_back(c->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"Label1", "Edit2", "Edit3", "Edit1"}));
  // The form's member and the entry in the list have to be the same object, so that changes
  // through one are seen through the other.
  EXPECT_EQ(form.Controls()[3].get(), form.Edit1);
  EXPECT_FALSE(form.Edit2->TabStop);
  EXPECT_TRUE(form.Edit3->NumbersOnly);
}

// A label names a control described after it; the widget set ties the two once both exist.
struct TLabelledForm : TFixForm {
  // Label1 stands before Edit3 in the text, so FocusControl is a forward reference: when its line
  // is read, the control it names has not been described yet.
  TLabelledForm() {
    LoadText("object Fix: TFixForm\n"
             "  object Label1: TStaticText\n    FocusControl = Edit3\n  end\n"
             "  object Edit1: TEdit\n  end\n  object Edit2: TEdit\n  end\n"
             "  object Edit3: TEdit\n  end\nend\n");
  }
};

TEST(Description, ALabelNamesTheControlItsFocusControlGives) {
  Rig<TLabelledForm> rig;
  EXPECT_EQ(rig.form->Label1->FocusControl, rig.form->Edit3);
  // Comparing the whole map shows that this pair was tied and that no other label was.
  EXPECT_EQ(rig.fake->labelFor, (std::map<NativeId, NativeId>{
                                    {rig.form->Label1->Handle(), rig.form->Edit3->Handle()}}));
  EXPECT_TRUE(rig.fake->edits.count(rig.form->Edit3->Handle())) << "tied after it was created";
}

TEST(Description, ALabelWithoutFocusControlNamesNothing) {
  Rig<fixture::TRuleForm> rig;
  EXPECT_EQ(rig.form->Label1->FocusControl, nullptr);
  EXPECT_TRUE(rig.fake->labelFor.empty());
}

// A label 20 wide at 100, 10 in a client area 300 wide, and three fields placed around it;
// a field that a case does not place stands below the label, out of its row.
struct TPlacedForm : TFixForm {
  // CreateForm is given only the pointer to fill, so a case hands its places to the constructor
  // through this static. It has to be set before the Rig is built, and it keeps its value until
  // the next case overwrites it.
  static inline std::vector<Rect> fields;
  TPlacedForm() {
    std::string text = "object Fix: TFixForm\n  Width = 300\n  Height = 200\n"
                       "  object Label1: TStaticText\n    Left = 100\n    Top = 10\n"
                       "    Width = 20\n    Height = 20\n  end\n";
    for (std::size_t i = 0; i < 3; ++i) {
      // A field without a place gets Top 150 and covers 150 to 170, well clear of the label's row
      // from 10 to 30. All three must be described in any case, since each published member needs
      // a control.
      Rect at = i < fields.size() ? fields[i] : Rect{100, 150, 0, 0};
      text += "  object Edit" + std::to_string(i + 1) +
              ": TEdit\n    Left = " + std::to_string(at.Left) +
              "\n    Top = " + std::to_string(at.Top) +
              "\n    Width = 30\n    Height = 20\n  end\n";
    }
    LoadText(text + "end\n");
  }
};

// The edges of what a description may say: numbers up to int's largest either way (the parser
// refuses a greater magnitude), a density from 1.
TEST(Description, TakesTheLimitsOfItsNumbers) {
  // The form is only loaded, not shown through a Rig, so the extreme values are read back as
  // parsed and don't go through scaling or a widget set.
  TFixForm form;
  form.LoadText(Fix("  Left = 2147483647\n  Top = -2147483647\n  DesignTimePPI = 1\n"));
  EXPECT_EQ(form.Client.Left, 2147483647);
  EXPECT_EQ(form.Client.Top, -2147483647);
  EXPECT_EQ(form.DesignTimePPI, 1);
}

// The room runs from the label's left edge at 100 to the nearest field that starts to its right
// and shares its row, 10 to 30. Of fields at 180 and 130 the nearer gives 130 - 100 = 30; with
// none it is the client area's 300 - 100 = 200. Fields covering 30 to 50 or -10 to 10 merely touch
// the row and don't count. A field at 110 would leave 10, less than the label's own width, so the
// 20 stands.
TEST(Description, ALabelsCaptionMayReachTheNearestControlBesideIt) {
  struct Case {
    const char* name;
    std::vector<Rect> fields; // Left and Top of each
    int room;
  };
  const Case cases[] = {
      {"a field beside it", {{150, 12}}, 50},
      {"the nearer of two", {{180, 10}, {130, 25}}, 30},
      {"fields only below it: the client area's edge", {}, 200},
      {"a field to its right but below it", {{150, 30}}, 200},
      {"a field to its right but above it", {{150, -10}}, 200},
      {"a field to its left", {{10, 10}}, 200},
      {"a field inside its width: its own width", {{110, 10}}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must precede the Rig, whose constructor creates the form and thereby reads the places.
    TPlacedForm::fields = c.fields;
    Rig<TPlacedForm> rig;
    EXPECT_EQ(rig.fake->labels.at(rig.form->Label1->Handle()).room, c.room);
  }
}

// The real description, as the program embeds it: every value of the window's table.
TEST(RealDescription, TForm1CarriesTheWindowsTable) {
  // The Rig starts at 120 per inch with scaling off, and the description was designed at 120, so
  // the numbers below are the ones in the description itself. TForm1 gets its text from the
  // embedded resource, unlike the fixture forms, which load a literal.
  Rig<TForm1> rig;
  TForm1& f = *rig.form;
  const auto& window = rig.fake->windows.at(rig.Window());
  EXPECT_EQ(window.caption, "");
  EXPECT_EQ(window.client, (Rect{381, 243, 631, 766}));
  EXPECT_TRUE(window.toolWindow);
  EXPECT_EQ(f.BorderStyle, ui::TFormBorderStyle::bsToolWindow);
  EXPECT_EQ(f.DesignTimePPI, 120);

  std::vector<std::string> order;
  for (const auto& c : f.Controls())
    order.push_back(c->Name);
  // Controls() is in tab order, so this list also fixes which control Tab reaches after which.
  EXPECT_EQ(order, (std::vector<std::string>{"StaticText_Polzahl", "EditPolzahl", "EditCom",
                                             "StaticText_COM"}));

  const ui::LabelSpec& x1 = rig.fake->labels.at(f.StaticText_Polzahl->Handle());
  EXPECT_EQ(x1.bounds, (Rect{304, 607, 26, 24}));
  EXPECT_EQ(x1.caption, "X1:");
  EXPECT_TRUE(x1.ownFont);
  EXPECT_EQ(x1.font.color, 0x000000u);
  EXPECT_TRUE(x1.font.variablePitch);
  EXPECT_TRUE(x1.font.draftQuality);

  // Each label names its field, which takes the label's caption as its accessible name.
  EXPECT_EQ(rig.fake->labelFor,
            (std::map<NativeId, NativeId>{{f.StaticText_Polzahl->Handle(), f.EditPolzahl->Handle()},
                                          {f.StaticText_COM->Handle(), f.EditCom->Handle()}}));

  const ui::LabelSpec& com = rig.fake->labels.at(f.StaticText_COM->Handle());
  EXPECT_EQ(com.bounds, (Rect{536, 609, 41, 29}));
  EXPECT_EQ(com.caption, "COM:");
  EXPECT_FALSE(com.ownFont);

  const ui::EditSpec& pol = rig.fake->edits.at(f.EditPolzahl->Handle());
  EXPECT_EQ(pol.bounds.Left, 352);
  EXPECT_EQ(pol.bounds.Top, 606);
  EXPECT_EQ(pol.bounds.Width, 68);
  EXPECT_EQ(pol.text, "2");
  EXPECT_TRUE(pol.numbersOnly);
  EXPECT_FALSE(f.EditPolzahl->TabStop);
  // An event is true as a condition once a handler is bound to it, so this shows that the handler
  // name in the description was resolved, without running the handler.
  EXPECT_TRUE(f.EditPolzahl->OnKeyPress);
  EXPECT_TRUE(f.EditPolzahl->OnEditingDone);

  const ui::EditSpec& port = rig.fake->edits.at(f.EditCom->Handle());
  EXPECT_EQ(port.bounds.Left, 586);
  EXPECT_EQ(port.bounds.Top, 607);
  EXPECT_EQ(port.bounds.Width, 26);
  EXPECT_EQ(port.text, "1");
  EXPECT_TRUE(port.numbersOnly);
  EXPECT_TRUE(f.EditCom->TabStop);
  EXPECT_TRUE(f.EditCom->OnKeyPress);
  EXPECT_TRUE(f.EditCom->OnEditingDone);
}

// Char tells whether the field may take the character. It is sent through the widget set's events,
// so the path from the native field to the form's handler is tested along with the rule itself.
TEST(RealDescription, BothFieldsFilterTypedCharacters) {
  Rig<TForm1> rig;
  for (NativeId field : {rig.form->EditPolzahl->Handle(), rig.form->EditCom->Handle()}) {
    EXPECT_TRUE(rig.fake->Events().Char(field, U'7'));
    // Backspace arrives as character 8 and has to pass, although it is no digit; a filter that let
    // through digits alone would keep the user from deleting with it.
    EXPECT_TRUE(rig.fake->Events().Char(field, U'\b'));
    EXPECT_FALSE(rig.fake->Events().Char(field, U'a'));
    EXPECT_FALSE(rig.fake->Events().Char(field, char32_t{22})) << "Ctrl+V";
    EXPECT_FALSE(rig.fake->Events().Char(field, U'\u00b2')) << "superscript two, seen as ?";
  }
}

// EditPolzahl is no tab stop, which leaves EditCom as the only field Tab can go to: from EditCom
// it stays there, in both directions, and from EditPolzahl it leads to EditCom. The printed state
// lines then show which of these moves counted as leaving a field.
TEST(RealDescription, TabKeepsTheFocusInEditComAndLeavesEditPolzahlForIt) {
  Rig<TForm1> rig;
  NativeId pol = rig.form->EditPolzahl->Handle();
  NativeId com = rig.form->EditCom->Handle();
  // The handlers write into this global and each state line prints all of it, so values left by an
  // earlier test would change the expected text.
  MachineParameters = {};
  testing::internal::CaptureStdout(); // the handlers' state lines
  // The steps are carried out during app.Run(), as events of a running application. The lambda
  // refers to pol, com and rig, which outlive the call.
  rig.fake->script = {[&] {
    rig.fake->Events().ActiveChanged(rig.Window(), true);
    EXPECT_EQ(rig.fake->FocusIn(rig.Window()), com) << "at start";
    for (unsigned modifiers : {0u, unsigned{ui::ModShift}}) {
      EXPECT_TRUE(rig.fake->Events().KeyDown(com, {ui::Key::Tab, modifiers}));
      EXPECT_EQ(rig.fake->FocusIn(rig.Window()), com);
    }
    rig.fake->Click(pol);
    EXPECT_EQ(rig.fake->FocusIn(rig.Window()), pol);
    rig.fake->Events().KeyDown(pol, {ui::Key::Tab, 0});
    EXPECT_EQ(rig.fake->FocusIn(rig.Window()), com);
  }};
  rig.app.Run();
  // The state lines go through StateOutput, so they have to be flushed before the capture is read,
  // or the comparison could miss the last of them.
  StateOutput().Flush();
  // The click stores EditCom's "1" while the pole count is still 0; the Tab out of EditPolzahl
  // then stores its "2". Speed stays 0, and so does the frequency in both lines. A third line
  // would mean that Tab inside EditCom had finished an edit.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"PoleCount\":0,\"ComPort\":1,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n"
            "{\"PoleCount\":2,\"ComPort\":1,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n")
      << "the click left EditCom, the Tab left EditPolzahl; Tab in EditCom ran nothing";
}

TEST(Resources, FoundByNameWithoutRegardToCase) {
  auto form = ui::FindResource("TFORM1");
  ASSERT_TRUE(form);
  EXPECT_EQ(ui::FindResource("TForm1"), form);
  EXPECT_EQ(ui::FindResource("tform1"), form);
  EXPECT_TRUE(ui::FindResource("MainIcon"));
  // The name has to match as a whole: a shorter one, a longer one, one with a trailing blank and
  // the empty one all find nothing.
  for (const char* other : {"TFORM", "TFORM12", "TFORM1 ", ""})
    EXPECT_FALSE(ui::FindResource(other)) << '"' << other << '"';
}

// A fixture form that can tell whether it was destroyed.
struct TWatchedForm : TFixForm {
  // Static, because it is read after the form is gone. Every test that destroys such a form adds
  // to it, so a test has to zero it before counting.
  static inline int destroyed = 0;
  ~TWatchedForm() override { ++destroyed; }
};

// Turns the global requirement on for one scope and off again however the scope is left, be it by
// an exception or a failed assertion. It sets the flag to false instead of restoring an earlier
// value, so it relies on false being the normal state and is not for nesting. Copying is deleted
// because the end of a copy would switch the requirement off early.
struct RequireResource {
  RequireResource() { ui::RequireDerivedFormResource = true; }
  ~RequireResource() { ui::RequireDerivedFormResource = false; }
  RequireResource(const RequireResource&) = delete;
  RequireResource& operator=(const RequireResource&) = delete;
};

// The application is built by hand because a Rig creates its form in its constructor: the
// exception would leave no Rig whose state could be examined. TWatchedForm loads no text of its
// own and inherits the ClassName TFixForm, for which no resource exists.
TEST(MissingDescription, FailsDestroysTheHalfBuiltWindowAndResetsTheReference) {
  RequireResource require;
  fake::FakeWidgetSet* fake = nullptr;
  ui::TApplication app([&] {
    auto widgets = std::make_unique<fake::FakeWidgetSet>();
    // The application takes over the widget set; this plain pointer only observes it and is valid
    // as long as app lives.
    fake = widgets.get();
    return widgets;
  });
  app.Initialize();
  TWatchedForm::destroyed = 0;
  TWatchedForm* form = nullptr; // CreateForm sets it before building
  try {
    app.CreateForm(form);
    FAIL() << "created without a description";
  } catch (const ui::EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Form resource TFixForm not found. For resourceless forms CreateNew "
                           "constructor must be used. See the global variable "
                           "RequireDerivedFormResource.");
  }
  // CreateForm had already set the caller's pointer, so after the failure it must be null again,
  // or it would point to a destroyed form.
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(TWatchedForm::destroyed, 1);
  // Each native window the fake recorded as created has to be recorded as destroyed too.
  EXPECT_EQ(fake->windows.size(), fake->destroyed.size()) << "a native window was left behind";
}

// The same class that fails above is created here with the requirement off: the form exists and
// has its one window, just without controls from a description. This depends on RequireResource
// having reset the flag.
TEST(MissingDescription, WithoutTheRequirementAFormMayHaveNone) {
  Rig<TWatchedForm> rig;
  EXPECT_NE(rig.form, nullptr);
  EXPECT_EQ(rig.fake->windows.size(), 1u);
}

// The result is value * to / from, rounded to the nearest integer and at an exact half to the even
// one. 15 * 132 / 120 = 16.5 gives 16, while 5 * 132 / 120 = 5.5 gives 6. Negative values mirror
// the positive ones, and a negative from only turns the sign: 15 at 132 from -120 gives -16. In
// "NoIntermediateOverflow" the product is 192000000000, too large for 32 bits though the result
// fits.
struct RoundCase {
  std::string name;
  int value, to, from, expected;
};

void PrintTo(const RoundCase& c, std::ostream* out) {
  *out << c.name;
}

class ScaleToPPI : public testing::TestWithParam<RoundCase> {};

TEST_P(ScaleToPPI, NearestHalvesToEven) {
  EXPECT_EQ(ui::ScaleToPPI(GetParam().value, GetParam().to, GetParam().from), GetParam().expected);
}

// Halves are where rounding away from zero, truncation and floating point part ways.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ScaleToPPI,
    testing::Values(RoundCase{"Identity", 631, 120, 120, 631}, RoundCase{"Down", 68, 96, 120, 54},
                    RoundCase{"Up", 631, 96, 120, 505},
                    RoundCase{"HalfToEvenDown", 15, 132, 120, 16},
                    RoundCase{"HalfToEvenUp", 5, 132, 120, 6},
                    RoundCase{"HalfToZero", 1, 60, 120, 0}, RoundCase{"OneAndHalf", 3, 60, 120, 2},
                    RoundCase{"NegativeHalfToEven", -15, 132, 120, -16},
                    RoundCase{"NegativeHalfAwayToEven", -5, 132, 120, -6},
                    RoundCase{"NegativeDown", -68, 96, 120, -54}, RoundCase{"Zero", 0, 192, 120, 0},
                    RoundCase{"NoIntermediateOverflow", 2000000000, 96, 120, 1600000000},
                    RoundCase{"ThirdsExactly", 100, 100, 120, 83},
                    RoundCase{"NegativeFrom", 15, 132, -120, -16}),
    ByName());

// The layout expected at one density, in pixels of that density. The edits are written with three
// numbers, which leaves their Height at 0.
struct DensityCase {
  std::string name;
  int ppi;
  int clientWidth, clientHeight;
  Rect polLabel, polEdit, comEdit, comLabel; // an edit's Height is not checked
};

void PrintTo(const DensityCase& c, std::ostream* out) {
  *out << c.name;
}

class Density : public testing::TestWithParam<DensityCase> {};

// Compares the fake's record of the window with one expected layout. Both the test that starts at
// a density and the one that changes to it use this, so the two ways are held to the same numbers.
void ExpectLaidOutAt(const DensityCase& c, Rig<TForm1>& rig) {
  TForm1& f = *rig.form;
  const ui::Rect& client = rig.fake->windows.at(rig.Window()).client;
  EXPECT_EQ(client, (Rect{381, 243, c.clientWidth, c.clientHeight})) << "Left/Top never scale";
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_Polzahl->Handle()).bounds, c.polLabel);
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_COM->Handle()).bounds, c.comLabel);
  for (auto [edit, want] : {std::pair{f.EditPolzahl, c.polEdit}, std::pair{f.EditCom, c.comEdit}}) {
    const Rect& got = rig.fake->edits.at(edit->Handle()).bounds;
    // Height is set to 0 on both sides, so only place and width are compared.
    EXPECT_EQ((Rect{got.Left, got.Top, got.Width, 0}), (Rect{want.Left, want.Top, want.Width, 0}))
        << edit->Name;
    // Whatever its font, a field reaches no further than the client area's foot.
    EXPECT_EQ(rig.fake->edits.at(edit->Handle()).maxHeight, c.clientHeight - want.Top)
        << edit->Name;
  }
  // The room is the difference of the scaled edges, not the scaled difference. At 96 per inch the
  // edges 304 and 352 become 243 and 282, so the room is 39; scaling the design's 48 would give 38
  // and leave a gap of one pixel.
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_Polzahl->Handle()).room,
            c.polEdit.Left - c.polLabel.Left);
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_COM->Handle()).room, c.comEdit.Left - c.comLabel.Left);
}

TEST_P(Density, WindowAndControlsScaleFromTheDesignDensity) {
  // The Rig sets the density and Scaled before it creates the form, so the window is laid out for
  // this density from the start.
  Rig<TForm1> rig(GetParam().ppi, true);
  ExpectLaidOutAt(GetParam(), rig);
}

TEST_P(Density, ALabelsCaptionMayReachItsFieldButNotInto) {
  const DensityCase& c = GetParam();
  Rig<TForm1> rig(c.ppi, true);
  TForm1& f = *rig.form;
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_Polzahl->Handle()).room,
            c.polEdit.Left - c.polLabel.Left);
  EXPECT_EQ(rig.fake->labels.at(f.StaticText_COM->Handle()).room, c.comEdit.Left - c.comLabel.Left);
}

// Each time from the description's places: by way of 150 per inch, where halves round, the
// layout is the one a start at the new density gives.
TEST_P(Density, ANewDensityLaysTheWindowOutAgainAsAStartThereWould) {
  // Scaling from the previous layout would add up rounding errors. The X1 label is 26 wide by
  // design; at 150 that is 32.5, rounded to 32. Going on from 32 to 192 would give 40.96, so 41,
  // but the description's 26 gives 41.6, so 42, as a start at 192 does. The case At150 also covers
  // a second notice of the density already in force.
  Rig<TForm1> rig(96, true);
  rig.fake->Events().DensityChanged(150);
  rig.fake->Events().DensityChanged(GetParam().ppi);
  ExpectLaidOutAt(GetParam(), rig);
}

// Each number is the value At120 times the density over 120: the client width 631 becomes 504.8 at
// 96, so 505. At 150 the halves go both ways: 586 gives 732.5 and rounds down to 732, 766 gives
// 957.5 and rounds up to 958, each to the even neighbour.
INSTANTIATE_TEST_SUITE_P(RealForm, Density,
                         testing::Values(DensityCase{"At96",
                                                     96,
                                                     505,
                                                     613,
                                                     {243, 486, 21, 19},
                                                     {282, 485, 54},
                                                     {469, 486, 21},
                                                     {429, 487, 33, 23}},
                                         DensityCase{"At120",
                                                     120,
                                                     631,
                                                     766,
                                                     {304, 607, 26, 24},
                                                     {352, 606, 68},
                                                     {586, 607, 26},
                                                     {536, 609, 41, 29}},
                                         DensityCase{"At144",
                                                     144,
                                                     757,
                                                     919,
                                                     {365, 728, 31, 29},
                                                     {422, 727, 82},
                                                     {703, 728, 31},
                                                     {643, 731, 49, 35}},
                                         // 125 %: 26 x 1.25 and 586 x 1.25 are exact halves.
                                         DensityCase{"At150",
                                                     150,
                                                     789,
                                                     958,
                                                     {380, 759, 32, 30},
                                                     {440, 758, 85},
                                                     {732, 759, 32},
                                                     {670, 761, 51, 36}},
                                         DensityCase{"At192",
                                                     192,
                                                     1010,
                                                     1226,
                                                     {486, 971, 42, 38},
                                                     {563, 970, 109},
                                                     {938, 971, 42},
                                                     {858, 974, 66, 46}}),
                         ByName());

// With scaling off neither the start at 96 nor the change to 144 may touch the layout: the window
// keeps the design's 631 by 766, where scaling would give 505 by 613 and then 757 by 919.
TEST(Density, NotScaledWhenScalingIsOff) {
  Rig<TForm1> rig(96, false);
  rig.fake->Events().DensityChanged(144);
  EXPECT_EQ(rig.fake->windows.at(rig.Window()).client, (Rect{381, 243, 631, 766}));
}

} // namespace
