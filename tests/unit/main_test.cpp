// The parameter window's handlers: the key filters, ReadClampedInt, X1Enter and ComEnter, and
// the state line they write.

#include "app/main.h"
#include "fixture_form.h"
#include "param_name.h"
#include "runtime/int_text.h"
#include "ui/stream_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using ui::Key;
using ui::NativeId;

// One key filter with the characters it must let through. The filter is a pointer to a TForm1
// member, so one test body can drive each handler through the same signature.
struct FilterCase {
  std::string name;
  void (TForm1::*filter)(ui::TObject*, char&);
  std::string passes;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of its raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(KeyFilter, LetsThroughItsCharactersAndDiscardsEveryOther) {
  TForm1 form;
  // The counter is an int because a char could never exceed CHAR_MAX, and the loop would not end.
  // Starting at CHAR_MIN covers bytes above 127 whether char is signed or not.
  for (int c = CHAR_MIN; c <= CHAR_MAX; ++c) {
    char key = static_cast<char>(c);
    (form.*GetParam().filter)(nullptr, key);
    bool passes = c != 0 && GetParam().passes.find(static_cast<char>(c)) != std::string::npos;
    // A filter discards a character by setting the key to NUL through the reference. The NUL input
    // itself therefore has the same expected result either way.
    EXPECT_EQ(key, passes ? static_cast<char>(c) : '\0') << "character " << c;
  }
}

// Backspace is in both lists, so deleting still works in a filtered field. The second filter takes
// the comma as well as the full stop. Neither list has a minus sign, so that key is discarded.
INSTANTIATE_TEST_SUITE_P(
    Filters, KeyFilter,
    testing::Values(FilterCase{"EditKeyPressInt", &TForm1::EditKeyPressInt, "\b0123456789"},
                    FilterCase{"EditKeyPressFlt", &TForm1::EditKeyPressFlt, "\b0123456789,."}),
    ByName());

// The program's own window on the program's application object, built once as start-up
// builds it; each test starts from zeroed parameters, the window active and nothing recorded.
struct Window1 {
  fake::FakeWidgetSet* fake = nullptr;
  NativeId pol = ui::NoNative;
  NativeId com = ui::NoNative;

  Window1() {
    if (!Form1) {
      ui::Application.Initialize();
      ui::Application.CreateForm(Form1);
    }
    // The cast to a reference throws std::bad_cast if the application runs on another widget set,
    // so a wrong set-up stops here and not at a later null pointer.
    fake = &dynamic_cast<fake::FakeWidgetSet&>(ui::Application.Widgets());
    pol = Form1->EditPolzahl->Handle();
    com = Form1->EditCom->Handle();
    // Into EditPolzahl while the window is inactive, so that no handler runs.
    fake->Events().ActiveChanged(Form1->Handle(), false);
    fake->MoveFocus(pol);
    fake->Events().ActiveChanged(Form1->Handle(), true);
    // The record and the texts are set after the focus moves, so nothing those moves trigger can
    // alter a test's starting values. The recordings are emptied last for the same reason.
    MachineParameters = {};
    fake->texts[pol] = "2";
    fake->texts[com] = "1";
    fake->dialogs.clear();
    fake->setTextCalls.clear();
    fake->selectAllCalls.clear();
    fake->answers.clear();
  }

  // What the action wrote to standard output.
  static std::string Output(const std::function<void()>& action) {
    // The flush must come before the capture ends, or lines still buffered in StateOutput could
    // turn up in a later test's output. The action must not let an exception out, because the
    // capture would then stay open.
    testing::internal::CaptureStdout();
    action();
    StateOutput().Flush();
    return testing::internal::GetCapturedStdout();
  }
};

const char* const kNoNumber = "Fehler: keine Zahl eingegeben";

struct ClampCase {
  std::string name;
  std::string text;
  std::int32_t min, max;
  std::optional<std::int32_t> result; // none: the message is shown
  // The text written back to the field, or none if the field is left alone. Only a clamped value
  // is written back: "007" yields 7 and the field still reads "007".
  std::optional<std::string> rewritten;
};

void PrintTo(const ClampCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadClampedInt : public testing::TestWithParam<ClampCase> {};

TEST_P(ReadClampedInt, ClampsRewritesOrReports) {
  const ClampCase& c = GetParam();
  Window1 w;
  w.fake->texts[w.pol] = c.text;
  // The leading :: picks the program's function. Without it the name would mean the fixture class
  // that this test derives from.
  EXPECT_EQ(::ReadClampedInt(*Form1->EditPolzahl, c.min, c.max), c.result);
  if (c.rewritten) {
    // Comparing the whole list also proves that the field is written exactly once and that no
    // other control is touched.
    EXPECT_EQ(w.fake->setTextCalls,
              (std::vector<std::pair<NativeId, std::string>>{{w.pol, *c.rewritten}}));
  } else {
    EXPECT_TRUE(w.fake->setTextCalls.empty()) << "the field keeps its text";
  }
  if (c.result) {
    EXPECT_TRUE(w.fake->dialogs.empty());
  } else {
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not run on an
    // empty list.
    ASSERT_EQ(w.fake->dialogs.size(), 1u);
    const ui::DialogSpec& d = w.fake->dialogs[0];
    EXPECT_EQ(d.text, kNoNumber);
    EXPECT_EQ(d.title, "machparam");
    EXPECT_EQ(d.icon, ui::DialogIcon::None);
    EXPECT_EQ(d.buttons, std::vector<std::string>{"&OK"});
  }
}

// "13" is above 12, so the result is 12 and the field becomes "12"; "$C" is already 12, so its
// text stays. In the range 5 to 3, "4" is first raised to 5 and then lowered to 3, whereas the
// opposite order would give 5.
INSTANTIATE_TEST_SUITE_P(
    PoleRange, ReadClampedInt,
    testing::Values(
        ClampCase{"Inside", "7", 2, 12, 7, {}}, ClampCase{"LowerEnd", "2", 2, 12, 2, {}},
        ClampCase{"UpperEnd", "12", 2, 12, 12, {}}, ClampCase{"LeadingZeros", "007", 2, 12, 7, {}},
        ClampCase{"LeadingBlank", " 7", 2, 12, 7, {}}, ClampCase{"HexInside", "$C", 2, 12, 12, {}},
        ClampCase{"Zero", "0", 2, 12, 2, "2"}, ClampCase{"One", "1", 2, 12, 2, "2"},
        ClampCase{"Thirteen", "13", 2, 12, 12, "12"},
        ClampCase{"NinetyNine", "99", 2, 12, 12, "12"},
        ClampCase{"Int32Max", "2147483647", 2, 12, 12, "12"},
        ClampCase{"Int32Min", "-2147483648", 2, 12, 2, "2"},
        ClampCase{"Negative", "-5", 2, 12, 2, "2"}, ClampCase{"HexAbove", "0x10", 2, 12, 12, "12"},
        // Min first, then Max: with Min above Max the result is Max.
        ClampCase{"EmptyRangeBelow", "1", 5, 3, 3, "3"},
        ClampCase{"EmptyRangeBetween", "4", 5, 3, 3, "3"}, ClampCase{"Empty", "", 2, 12, {}, {}},
        ClampCase{"TrailingBlank", "7 ", 2, 12, {}, {}},
        ClampCase{"ElevenDigits", "12345678901", 2, 12, {}, {}},
        ClampCase{"Letters", "abc", 2, 12, {}, {}}),
    ByName());

struct X1Case {
  std::string name;
  std::string text;
  std::int32_t speed, mode;
  std::int32_t poleCount; // PoleCount and Frequency before: 8 and 40
  double frequency;
  // The field shows the clamped value but not the even pole count: "99" becomes "12", while "3"
  // stays although it counts as 2.
  std::string fieldAfter;
  bool message = false;
};

void PrintTo(const X1Case& c, std::ostream* out) {
  *out << c.name;
}

class X1Enter : public testing::TestWithParam<X1Case> {};

TEST_P(X1Enter, UpdatesPoleCountAndFrequency) {
  const X1Case& c = GetParam();
  Window1 w;
  // The fields are PoleCount, ComPort, Speed, Mode and Frequency. No successful entry in the table
  // yields 8 poles, so an unchanged count can be told from a stored one.
  MachineParameters = {8, 0, c.speed, c.mode, 40.0};
  w.fake->texts[w.pol] = c.text;
  std::string out = Window1::Output([] { Form1->X1Enter(Form1->EditPolzahl); });
  EXPECT_EQ(MachineParameters.PoleCount, c.poleCount);
  EXPECT_EQ(MachineParameters.Frequency, c.frequency);
  EXPECT_EQ(w.fake->texts[w.pol], c.fieldAfter);
  EXPECT_EQ(w.fake->dialogs.size(), c.message ? 1u : 0u);
  // This holds for the rejected texts too: X1Enter shows the message, leaves the record as it was
  // and still writes the line.
  EXPECT_EQ(out, StateLine(MachineParameters) + "\n") << "one line after every run";
}

// Odd counts drop to the even number below, and the frequency follows from speed times that count
// over 120. "4" at 3000 gives 100; "5" at 60 counts as 4 and gives 2, where 5 poles would give
// 2.5. At speed 30 with 2 poles the value is 0.5, expected as 0. Mode 1 leaves the old 40 in
// place, while modes 0 and 2 replace it.
INSTANTIATE_TEST_SUITE_P(
    Entries, X1Enter,
    testing::Values(X1Case{"Seven", "7", 0, 0, 6, 0.0, "7"},
                    X1Case{"ThreeCountsAsTwo", "3", 0, 0, 2, 0.0, "3"},
                    X1Case{"ElevenCountsAsTen", "11", 0, 0, 10, 0.0, "11"},
                    X1Case{"ZeroRewritten", "0", 0, 0, 2, 0.0, "2"},
                    X1Case{"NinetyNineRewritten", "99", 0, 0, 12, 0.0, "12"},
                    X1Case{"Speed3000Poles4", "4", 3000, 0, 4, 100.0, "4"},
                    X1Case{"Speed1500Poles2", "2", 1500, 0, 2, 25.0, "2"},
                    X1Case{"ExactHalfToEven", "2", 30, 0, 2, 0.0, "2"},
                    X1Case{"JustAboveHalf", "2", 150, 0, 2, 3.0, "2"},
                    X1Case{"OddFromSpeed", "5", 60, 0, 4, 2.0, "5"},
                    X1Case{"NegativeSpeed", "4", -3000, 0, 4, -100.0, "4"},
                    X1Case{"ModeOneKeepsFrequency", "4", 3000, 1, 4, 40.0, "4"},
                    X1Case{"ModeTwoDerives", "4", 3000, 2, 4, 100.0, "4"},
                    X1Case{"NotANumberChangesNothing", "", 3000, 0, 8, 40.0, "", true},
                    X1Case{"TrailingBlankChangesNothing", "7 ", 3000, 0, 8, 40.0, "7 ", true}),
    ByName());

// The last frequency has nine digits, more than a stream's default precision of six, which would
// print it as 2.14748e+08. It must appear in full, without exponent or decimal point.
TEST(StateLine, FieldsInOrderAsOneJsonObject) {
  EXPECT_EQ(StateLine({}), R"({"PoleCount":0,"ComPort":0,"Speed":0,"Mode":0,"Frequency":0})");
  EXPECT_EQ(StateLine({6, -3, 2147483647, 1, 214748365.0}),
            R"({"PoleCount":6,"ComPort":-3,"Speed":2147483647,"Mode":1,"Frequency":214748365})");
}

// The expected line is spelled out here, since the X1Enter cases build theirs with StateLine and
// would not notice a change in its format.
TEST(StateLine, WrittenAfterX1EnterWithTheNewRecord) {
  Window1 w;
  w.fake->texts[w.pol] = "7";
  EXPECT_EQ(Window1::Output([] { Form1->X1Enter(Form1->EditPolzahl); }),
            "{\"PoleCount\":6,\"ComPort\":0,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n");
}

struct ComCase {
  std::string name;
  std::string text;
  std::optional<std::int32_t> port; // none: EConvertError
};

void PrintTo(const ComCase& c, std::ostream* out) {
  *out << c.name;
}

class ComEnter : public testing::TestWithParam<ComCase> {};

TEST_P(ComEnter, StoresWithoutRangeCheckOrRaises) {
  const ComCase& c = GetParam();
  Window1 w;
  // No case stores 5, so finding it afterwards means that the handler left the port untouched.
  MachineParameters.ComPort = 5;
  w.fake->texts[w.com] = c.text;
  std::string out;
  if (c.port) {
    out = Window1::Output([] { Form1->ComEnter(Form1->EditCom); });
    EXPECT_EQ(MachineParameters.ComPort, *c.port);
    EXPECT_EQ(out, StateLine(MachineParameters) + "\n");
  } else {
    // The exception is caught inside the action so that Output can finish its capture. The lambda
    // captures nothing and so reads the case through the static GetParam, not through c.
    out = Window1::Output([] {
      try {
        Form1->ComEnter(Form1->EditCom);
        ADD_FAILURE() << "no EConvertError";
      } catch (const rt::EConvertError& e) {
        EXPECT_EQ(e.what(), "\"" + GetParam().text + "\" is an invalid integer");
      }
    });
    EXPECT_EQ(MachineParameters.ComPort, 5);
    EXPECT_EQ(out, "") << "a handler that ends in an error writes nothing";
  }
  EXPECT_TRUE(w.fake->dialogs.empty()) << "no message of its own";
  EXPECT_TRUE(w.fake->setTextCalls.empty());
}

// Large and Negative show that the port is not clamped as the pole count is. The last text holds
// format and markup characters, which the error must quote unchanged.
INSTANTIATE_TEST_SUITE_P(Entries, ComEnter,
                         testing::Values(ComCase{"Zero", "0", 0}, ComCase{"Large", "250", 250},
                                         ComCase{"Negative", "-7", -7}, ComCase{"Hex", "$FF", 255},
                                         ComCase{"Empty", "", {}},
                                         ComCase{"TrailingBlank", "1 ", {}},
                                         ComCase{"ElevenDigits", "12345678901", {}},
                                         ComCase{"FormatAndMarkup", "%s%n<b>&_", {}}),
                         ByName());

// The editing-done bindings as the user reaches them.
TEST(Bindings, EnterInEitherFieldRunsItsHandlerThenSelects) {
  Window1 w;
  w.fake->texts[w.pol] = "9";
  w.fake->texts[w.com] = "4";
  // The port field already reads "4" here, so a ComPort still at 0 proves that Enter ran only the
  // handler of its own field. "9" counts as 8 poles.
  std::string out = Window1::Output([&] { w.fake->PressEnter(w.pol); });
  EXPECT_EQ(MachineParameters.PoleCount, 8);
  EXPECT_EQ(MachineParameters.ComPort, 0) << "ComEnter did not run";
  EXPECT_EQ(w.fake->selectAllCalls, std::vector<NativeId>{w.pol});

  out += Window1::Output([&] { w.fake->MoveFocus(w.com); });
  EXPECT_EQ(MachineParameters.ComPort, 0) << "leaving EditPolzahl runs X1Enter only";
  out += Window1::Output([&] { w.fake->PressEnter(w.com); });
  EXPECT_EQ(MachineParameters.ComPort, 4);
  // Three lines for three runs: Enter in EditPolzahl, the focus leaving it, and Enter in EditCom.
  // The second repeats the first because X1Enter runs again on the same text.
  EXPECT_EQ(out, "{\"PoleCount\":8,\"ComPort\":0,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n"
                 "{\"PoleCount\":8,\"ComPort\":0,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n"
                 "{\"PoleCount\":8,\"ComPort\":4,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n");
}

TEST(Bindings, PortTextThatIsNoNumberReachesTheDefaultReportLiterally) {
  Window1 w;
  MachineParameters.ComPort = 3;
  w.fake->texts[w.com] = "%s\t<i>&x_";
  std::string out = Window1::Output([&] { w.fake->PressEnter(w.com); });
  ASSERT_EQ(w.fake->dialogs.size(), 1u);
  const ui::DialogSpec& d = w.fake->dialogs[0];
  EXPECT_EQ(d.title, "machparam");
  EXPECT_EQ(d.icon, ui::DialogIcon::Error);
  EXPECT_EQ(d.buttons, (std::vector<std::string>{"&OK", "Abort"}));
  EXPECT_EQ(d.text, "\"%s\t<i>&x_\" is an invalid integer.\n\nPress OK to ignore and risk data "
                    "corruption.\nPress Abort to kill the program.");
  EXPECT_EQ(out, "");
  EXPECT_EQ(MachineParameters.ComPort, 3);
  EXPECT_EQ(w.fake->quitCalls, 0) << "OK carries on";

  // After the report is dismissed, the same binding must still work. PoleCount stays 0 in the line
  // because X1Enter has not run in this test.
  w.fake->texts[w.com] = "6";
  EXPECT_EQ(Window1::Output([&] { w.fake->PressEnter(w.com); }),
            "{\"PoleCount\":0,\"ComPort\":6,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n");
}

TEST(Bindings, AbortOnThePortReportShutsDownNormally) {
  // This test needs a form of its own, since Abort destroys the window and the shared Form1 has to
  // survive for other tests.
  fixture::Rig<TForm1> rig;
  // Both handles are taken before the loop runs, because the form pointer is null once the window
  // is destroyed.
  NativeId window = rig.Window();
  NativeId com = rig.form->EditCom->Handle();
  MachineParameters = {};
  // Answer 1 picks the second button of the report, Abort, counting from 0.
  rig.fake->answers.push_back({1, {}});
  // The steps run in order inside the loop: activate the window, empty the port field, press
  // Enter. The empty text raises the error, and the final step fails the test if the loop gets
  // that far.
  rig.fake->script = {[&] { rig.fake->Events().ActiveChanged(window, true); },
                      [&] { rig.fake->texts[com] = ""; }, [&] { rig.fake->PressEnter(com); },
                      [&] { ADD_FAILURE() << "the loop ran on after Abort"; }};
  std::string out = Window1::Output([&] { rig.app.Run(); });
  EXPECT_EQ(rig.fake->dialogs.size(), 1u);
  EXPECT_EQ(rig.fake->destroyed, std::vector<NativeId>{window});
  EXPECT_EQ(rig.form, nullptr);
  EXPECT_EQ(out, "");
  EXPECT_NE(Dfeld, nullptr) << "released only when the module finalises";
}

TEST(Bindings, FieldsStartWithDefaultsWhileTheRecordHoldsZeros) {
  fixture::Rig<TForm1> rig;
  MachineParameters = {};
  EXPECT_EQ(rig.fake->texts[rig.form->EditPolzahl->Handle()], "2");
  EXPECT_EQ(rig.fake->texts[rig.form->EditCom->Handle()], "1");
  std::string out = Window1::Output([&] {
    // The close request is the only step, so the loop ends without any editing, and the default
    // texts "2" and "1" never reach the record.
    rig.fake->script = {[&] { rig.fake->Events().CloseRequested(rig.Window()); }};
    rig.app.Run();
  });
  EXPECT_EQ(out, "") << "nothing is written at start-up";
  EXPECT_EQ(MachineParameters.PoleCount, 0);
  EXPECT_EQ(MachineParameters.ComPort, 0);
}

} // namespace
