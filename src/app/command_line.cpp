#include "app/command_line.h"

#include "app/title.h"
#include "ui/host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view Name = ProgramTitle;

constexpr std::string_view Help =
    "Usage: machparam [--help | --version]\n"
    "Opens the parameter window of an electrical machine: its pole count in X1:\n"
    "(kept even and within 2 to 12) and its serial port number in COM:. Each\n"
    "finished edit (Enter, or moving to the other field) writes the whole parameter\n"
    "record to standard output as one JSON line.\n"
    "Exit status: 0 when the window is closed or the error report's Abort ends the\n"
    "program, and after --help or --version; 1 when the start fails, on an\n"
    "unexpected error, when a record cannot be written or the connection to the\n"
    "display is lost; 2 for an unknown argument.\n"
#ifndef _WIN32
    "SIGTERM, SIGHUP and SIGINT end the program by that signal once the records\n"
    "still waiting are written.\n"
#endif
    ;

// The argument as the line names it: control characters would break the line or reach the
// terminal as commands, so they are written as \xNN, each byte of a C1 control's UTF-8 too;
// everything else stands as given.
std::string Shown(std::string_view argument) {
  std::string shown;
  auto escape = [&](unsigned char byte) {
    constexpr char digits[] = "0123456789abcdef";
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0xF];
  };
  for (std::size_t i = 0; i < argument.size(); ++i) {
    auto byte = static_cast<unsigned char>(argument[i]);
    unsigned char next = i + 1 < argument.size() ? static_cast<unsigned char>(argument[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      escape(byte);
      escape(next);
      ++i;
    } else {
      shown += argument[i];
    }
  }
  return shown;
}

bool WriteAll(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

} // namespace

std::optional<CommandLineAnswer> AnswerFor(std::span<const std::string_view> arguments) {
  if (arguments.empty())
    return std::nullopt;
  std::string_view first = arguments.front();
  if (first == "--version")
    return CommandLineAnswer{0, std::string(Name) + " " MACHPARAM_VERSION "\n", false};
  if (first == "--help")
    return CommandLineAnswer{0, std::string(Help), false};
  return CommandLineAnswer{2,
                           std::string(Name) + ": unknown argument \"" + Shown(first) +
                               "\"; machparam --help lists the ones it takes\n",
                           true};
}

std::optional<int> AnswerCommandLine(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  std::optional<CommandLineAnswer> answer = AnswerFor(arguments);
  if (!answer)
    return std::nullopt;
  std::FILE* stream = answer->error ? stderr : stdout;
  errno = 0;
  if (WriteAll(stream, answer->text))
    return answer->status;
  int cause = errno;
  std::string text = answer->text;
  text.pop_back();
  // A refusal keeps its status wherever it could be said: the status is the answer too.
  if (ui::ShowAnswerWithoutStream(std::string(Name), text, answer->error) || answer->error)
    return answer->status;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", std::string(Name).c_str(),
               cause ? std::strerror(cause) : "unknown error");
  return 1;
}
