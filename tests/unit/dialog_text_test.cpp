// How much of a long text a dialog shows: the whole of a short one, the two ends of a long one,
// in lines of at most 80 characters, never half a character.

#include "param_name.h"
#include "ui/dialog_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

TEST_P(ShownText, KeepsBothEndsOfALongTextInShortLines) {
  EXPECT_EQ(ui::ShownText(GetParam().text), GetParam().shown);
}

// What a long run of one character shows: its first 400 in five lines of 80, then the
// ellipsis, which is a character of the line it stands in, and its last 400.
std::string Ends(const std::string& c) {
  return Repeat(Repeat(c, 80) + "\n", 5) + kEllipsis + Repeat(c, 79) + "\n" +
         Repeat(Repeat(c, 80) + "\n", 4) + c;
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ShownText,
    testing::Values(
        ShownCase{"Empty", "", ""},
        ShownCase{"Short", "Fehler: keine Zahl eingegeben", "Fehler: keine Zahl eingegeben"},
        ShownCase{"LineOf80", Repeat("7", 80), Repeat("7", 80)},
        ShownCase{"LineOf81", Repeat("7", 81), Repeat("7", 80) + "\n7"},
        // At the last blank that fits, which goes; a blank at the start of a line is no break.
        ShownCase{"AtABlank", Repeat("abcd ", 20),
                  Repeat("abcd ", 15) + "abcd\n" + Repeat("abcd ", 4)},
        ShownCase{"BlankFirst", " " + Repeat("7", 85),
                  " " + Repeat("7", 79) + "\n" + Repeat("7", 6)},
        // What follows the blank is carried to the next line and counts there, by characters.
        ShownCase{"LongWordAfterABlank", "a " + Repeat("b", 100),
                  "a\n" + Repeat("b", 80) + "\n" + Repeat("b", 20)},
        ShownCase{"LongUmlautWordAfterABlank", "a " + Repeat("\u00e4", 100),
                  "a\n" + Repeat("\u00e4", 80) + "\n" + Repeat("\u00e4", 20)},
        ShownCase{"BothEndsExactly", Repeat("7", 800),
                  Repeat(Repeat("7", 80) + "\n", 9) + Repeat("7", 80)},
        ShownCase{"OneTooMany", Repeat("7", 801), Ends("7")},
        ShownCase{"Paste64KiB", Repeat("7", 65536), Ends("7")},
        // Counted in characters, cut between them: two and four bytes each here.
        ShownCase{"Umlauts", Repeat("\u00e4", 1000), Ends("\u00e4")},
        ShownCase{"FourByteCharacters", Repeat("\U0001F600", 900), Ends("\U0001F600")},
        ShownCase{"TwelveLines", Lines(1, 12), Lines(1, 12)},
        ShownCase{"ThirteenLines", Lines(1, 13), Lines(1, 6) + kEllipsis + Lines(8, 13)},
        ShownCase{"ManyLines", Lines(1, 40), Lines(1, 6) + kEllipsis + Lines(35, 40)},
        ShownCase{"EmptyLines", Repeat("\n", 50), Repeat("\n", 5) + kEllipsis + Repeat("\n", 5)}),
    ByName());

// The error report on a long paste still ends with what its buttons do, and no line is long.
TEST(ShownText, TheReportOnALongPasteKeepsItsEnd) {
  std::string shown = ui::ShownText("\"" + Repeat("q", 65534) + kReportEnd);
  std::string buttons = "\n\nPress OK to ignore and risk data corruption.\n"
                        "Press Abort to kill the program.";
  EXPECT_EQ(shown.substr(shown.size() - buttons.size()), buttons);
  EXPECT_EQ(shown.rfind("\"", 0), 0u);
  EXPECT_NE(shown.find(kEllipsis), std::string::npos);
  std::size_t start = 0;
  while (start < shown.size()) {
    std::size_t end = std::min(shown.find('\n', start), shown.size());
    std::size_t characters = 0;
    for (std::size_t i = start; i < end; ++i)
      characters += (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80 ? 1u : 0u;
    EXPECT_LE(characters, 80u) << shown.substr(start, end - start);
    start = end + 1;
  }
}

TEST(MnemonicLetter, TheLetterAfterTheFirstSingleAmpersand) {
  struct Case {
    std::string_view caption;
    char letter;
  };
  const Case cases[] = {{"&OK", 'o'},  {"&Abort", 'a'},   {"Re&try", 't'},
                        {"&&Save", 0}, {"A&&B &Go", 'g'}, {"OK", 0},
                        {"End&", 0},   {"&1", 0},         {"&Ä", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ui::MnemonicLetter(c.caption), c.letter) << c.caption;
}

} // namespace
