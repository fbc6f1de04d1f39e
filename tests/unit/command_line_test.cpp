// The program's arguments: the answers, the refused argument as its line names it, and what
// becomes of an answer that cannot be written.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
      // The borders of the C1 range and of the lead bytes: the last C1 control, the first
      // characters after it and of the three-byte sequences stand as typed.
      {"\xc2\x9f", "\\xc2\\x9f"},
      {"20\xc2\xb0 \xc2\xa0", "20\xc2\xb0 \xc2\xa0"},
      {"\xe0\xa4\x85", "\xe0\xa4\x85"},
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

TEST(CommandLineTest, NoArgumentsOpenTheWindow) {
  EXPECT_FALSE(AnswerFor(std::span<const std::string_view>{}).has_value());
}

TEST(CommandLineTest, VersionAndHelpOnStandardOutputTheFirstArgumentDeciding) {
  const std::array<std::string_view, 2> versionFirst{"--version", "--help"};
  auto version = AnswerFor(versionFirst);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 0);
  EXPECT_FALSE(version->error);
  EXPECT_TRUE(
      testing::internal::RE::FullMatch(version->text, "machparam [0-9]+\\.[0-9]+\\.[0-9]+\n"))
      << version->text;
  const std::array<std::string_view, 2> helpFirst{"--help", "--bogus"};
  auto help = AnswerFor(helpFirst);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status, 0);
  EXPECT_FALSE(help->error);
  EXPECT_EQ(help->text.rfind("Usage: machparam [--help | --version]\n", 0), 0u) << help->text;
}

int AnswerArgv(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return AnswerCommandLine(static_cast<int>(arguments.size()), argv.data()).value_or(-1);
}

TEST(CommandLineTest, AnswersOnTheirStreamWithTheirStatus) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int version = AnswerArgv({"machparam", "--version"});
  int refused = AnswerArgv({"machparam", "-v"});
  int window = AnswerArgv({"machparam"});
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(version, 0);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(window, -1);
  const std::array<std::string_view, 1> asked{"--version"};
  EXPECT_EQ(out, AnswerFor(asked)->text);
  EXPECT_EQ(err, Line("-v"));
}

// An answer that cannot be written is said on standard error, status 1; a refusal keeps its 2.
TEST(CommandLineDeathTest, AnAnswerThatCannotBeWrittenIsSaidAndFails) {
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/full", "w", stdout))
          std::exit(99);
        std::exit(AnswerArgv({"machparam", "--help"}));
      },
      testing::ExitedWithCode(1),
      "^machparam: cannot write to standard output: No space left on device\n$");
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/full", "w", stderr))
          std::exit(99);
        std::exit(AnswerArgv({"machparam", "--bogus"}));
      },
      testing::ExitedWithCode(2), "");
}

} // namespace
