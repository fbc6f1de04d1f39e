// How much of a long text a dialog shows: the whole of a short one, the two ends of a long one,
// never half a character.

#include "param_name.h"
#include "ui/dialog_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i)
    out += (i == from ? "" : "\n") + std::string("line ") + std::to_string(i);
  return out;
}

const std::string kEllipsis = "\u2026";
const std::string kReportEnd = "\" is an invalid integer.\n\nPress OK to ignore and risk data "
                               "corruption.\nPress Abort to kill the program.";

struct ShownCase {
  std::string name;
  std::string text;
  std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* out) {
  *out << c.name;
}

class ShownText : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, KeepsBothEndsOfALongText) {
  EXPECT_EQ(ui::ShownText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ShownText,
    testing::Values(
        ShownCase{"Empty", "", ""},
        ShownCase{"Short", "Fehler: keine Zahl eingegeben", "Fehler: keine Zahl eingegeben"},
        ShownCase{"BothEndsExactly", Repeat("7", 800), Repeat("7", 800)},
        ShownCase{"OneTooMany", Repeat("7", 801), Repeat("7", 400) + kEllipsis + Repeat("7", 400)},
        ShownCase{"Paste64KiB", Repeat("7", 65536),
                  Repeat("7", 400) + kEllipsis + Repeat("7", 400)},
        // Counted in characters, cut between them: two bytes each here.
        ShownCase{"Umlauts", Repeat("\u00e4", 1000),
                  Repeat("\u00e4", 400) + kEllipsis + Repeat("\u00e4", 400)},
        ShownCase{"FourByteCharacters", Repeat("\U0001F600", 900),
                  Repeat("\U0001F600", 400) + kEllipsis + Repeat("\U0001F600", 400)},
        ShownCase{"TwelveLines", Lines(1, 12), Lines(1, 12)},
        ShownCase{"ManyLines", Lines(1, 40), Lines(1, 6) + kEllipsis + Lines(35, 40)},
        ShownCase{"EmptyLines", Repeat("\n", 50), Repeat("\n", 5) + kEllipsis + Repeat("\n", 5)},
        // The error report on a long paste still ends with what its buttons do.
        ShownCase{"ReportTail", "\"" + Repeat("q", 65534) + kReportEnd,
                  "\"" + Repeat("q", 399) + kEllipsis + Repeat("q", 400 - kReportEnd.size()) +
                      kReportEnd}),
    ByName());

} // namespace
