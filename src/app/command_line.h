#pragma once

// The program's few arguments: --version and --help are answered without opening the window,
// anything else is refused.

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct CommandLineAnswer {
  int status = 0;
  std::string text;   // one or more lines, each ending in "\n"
  bool error = false; // standard error (a refusal) rather than standard output
};

// The answer to the arguments after the program's name, or none when the window is to open.
// The first argument decides.
std::optional<CommandLineAnswer> AnswerFor(std::span<const std::string_view> arguments);

// Answers argv on its standard stream, or in the platform's message box where the program has
// no such stream, and returns the exit status; none when the window is to open. An answer that
// can be delivered nowhere says so on standard error and makes the status 1.
std::optional<int> AnswerCommandLine(int argc, char** argv);
