// The program's arguments: the answers, the refused argument as its line names it, and what
// becomes of an answer that cannot be written.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<CommandLineAnswer> Answer(std::vector<std::string_view> arguments) {
  return AnswerFor(arguments);
}

TEST(CommandLine, NoArgumentsOpenTheWindow) {
  EXPECT_FALSE(Answer({}).has_value());
}

TEST(CommandLine, VersionAndHelpOnStandardOutputTheFirstArgumentDeciding) {
  auto version = Answer({"--version", "--help"});
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 0);
  EXPECT_FALSE(version->error);
  EXPECT_TRUE(
      testing::internal::RE::FullMatch(version->text, "machparam [0-9]+\\.[0-9]+\\.[0-9]+\n"))
      << version->text;
  auto help = Answer({"--help", "--bogus"});
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status, 0);
  EXPECT_FALSE(help->error);
  EXPECT_EQ(help->text.rfind("Usage: machparam [--help | --version]\n", 0), 0u) << help->text;
}

// The refused argument's line: control characters (C0, DEL, and both bytes of a C1 control in
// UTF-8) as \xNN, everything else as given, a blank and a no-break space included.
struct Shown {
  std::string_view argument;
  std::string_view named;
};

class RefusedArgument : public testing::TestWithParam<Shown> {};

TEST_P(RefusedArgument, IsNamedWithItsControlsEscaped) {
  auto answer = Answer({GetParam().argument, "--help"});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 2);
  EXPECT_TRUE(answer->error);
  EXPECT_EQ(answer->text, "machparam: unknown argument \"" + std::string(GetParam().named) +
                              "\"; machparam --help lists the ones it takes\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArgument,
                         testing::Values(Shown{"-x", "-x"}, Shown{"\x01-x", "\\x01-x"},
                                         Shown{"a b", "a b"}, Shown{"\x1f\x7f", "\\x1f\\x7f"},
                                         Shown{"tab\tend\n", "tab\\x09end\\x0a"},
                                         Shown{"a\xc2\x85z", "a\\xc2\\x85z"},
                                         Shown{"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
                                         Shown{"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2\\x7f"},
                                         Shown{"end\xc2", "end\xc2"},
                                         Shown{"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}));

int AnswerArgv(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return AnswerCommandLine(static_cast<int>(arguments.size()), argv.data()).value_or(-1);
}

TEST(CommandLine, AnswersOnTheirStreamWithTheirStatus) {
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
  EXPECT_EQ(out, AnswerFor(std::vector<std::string_view>{"--version"})->text);
  EXPECT_EQ(err, "machparam: unknown argument \"-v\"; machparam --help lists the ones it takes\n");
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
