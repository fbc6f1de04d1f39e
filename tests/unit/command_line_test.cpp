#include "app/command_line.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The refusal's line, or what the answer was when there is none.
std::string Refusal(std::string_view argument) {
  std::array<std::string_view, 1> arguments{argument};
  std::optional<CommandLineAnswer> answer = AnswerFor(arguments);
  if (!answer || answer->status != 2 || !answer->error)
    return "(no refusal)";
  return answer->text;
}

std::string Line(std::string_view shown) {
  return "machparam: unknown argument \"" + std::string(shown) +
         "\"; machparam --help lists the ones it takes\n";
}

TEST(CommandLineTest, TheRefusalNamesEachArgumentOneWay) {
  struct Case {
    std::string_view argument;
    std::string_view shown;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"COM3", "COM3"},
      {"", ""},
      // Printable UTF-8 stands as typed: two, three and four bytes long.
      {"Pol\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "Pol\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Controls: C0, DEL, and C1 written as UTF-8, byte by byte.
      {"a\nb\x1b[2J\x7f", "a\\x0ab\\x1b[2J\\x7f"},
      {"\xc2\x85\xc2\x9b", "\\xc2\\x85\\xc2\\x9b"},
      // A lone C1 byte is no UTF-8 at all; a terminal reading 8-bit controls would obey it.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"a\x85"
       "b",
       "a\\x85b"},
      // The backslash is escaped too, so that a typed \x0a differs from a line feed.
      {"a\\x0ab", "a\\\\x0ab"},
      {"\\", "\\\\"},
      // Invalid UTF-8: a truncated sequence, an overlong form, a surrogate, beyond U+10FFFF,
      // bytes that begin nothing; each byte on its own, what follows read afresh.
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xe2\x82"
       "A",
       "\\xe2\\x82A"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf8\xff\xfe", "\\xf8\\xff\\xfe"},
      {"\xe2\x82\xc3\xa9", "\\xe2\\x82\xc3\xa9"},
      // A NUL cannot reach argv, but a string may hold one.
      {"a\0b"sv, "a\\x00b"},
      // The line and paragraph separators would break the line for readers that honour them.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.argument)));
    EXPECT_EQ(Refusal(c.argument), Line(c.shown));
  }
}

TEST(CommandLineTest, DifferentArgumentsAreNamedDifferently) {
  // Each pair once read the same.
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"a\\x0ab", "a\nb"}, {"\\x9b", "\x9b"}, {"\\\\", "\\"}, {"\\xc2\\x85", "\xc2\x85"}};
  for (auto [one, other] : pairs)
    EXPECT_NE(Refusal(one), Refusal(other)) << one;
}

} // namespace
