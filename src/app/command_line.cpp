#include "app/command_line.h"

#include "app/title.h"
#include "ui/host.h"
#include "ui/raw_output.h"

#include <cstdio>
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
#ifdef _WIN32
    "unexpected error or when a record cannot be written; 2 for an unknown\n"
    "argument. Each record ends in CR LF.\n"
#else
    "unexpected error, when a record cannot be written or the connection to the\n"
    "display is lost; 2 for an unknown argument.\n"
    "SIGTERM, SIGHUP and SIGINT end the program by that signal once the records\n"
    "still waiting are written.\n"
#endif
    ;

// The length of the UTF-8 sequence of a printable character at the start of text, or 0: a
// byte that begins no valid sequence (a lone continuation byte such as 0x9B, an overlong
// form, a surrogate), a control character (C0, DEL, C1) or a line or paragraph separator.
std::size_t PrintableLength(std::string_view text) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80)
    return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length)
    return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (at(i) & 0x3F);
  }
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  if (code <= 0x9F || code == 0x2028 || code == 0x2029)
    return 0;
  return length;
}

// The argument as the line names it, so that each argument reads back one way and the line
// stays one line that commands no terminal: every byte that is not part of a printable UTF-8
// character is written as \xNN, and the backslash itself as \\.
std::string Shown(std::string_view argument) {
  std::string shown;
  while (!argument.empty()) {
    if (argument.front() == '\\') {
      shown += "\\\\";
      argument.remove_prefix(1);
    } else if (std::size_t length = PrintableLength(argument)) {
      shown += argument.substr(0, length);
      argument.remove_prefix(length);
    } else {
      constexpr char digits[] = "0123456789abcdef";
      auto byte = static_cast<unsigned char>(argument.front());
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 0xF];
      argument.remove_prefix(1);
    }
  }
  return shown;
}

// Through the platform's raw output, which writes a Windows console as UTF-16: the argument
// a refusal names shows there as typed. The system's word for a failure, empty when written.
raw::Written WriteAll(int fd, std::string_view text) {
  raw::Written all;
  raw::LineEnds ends;
  while (all.bytes < text.size()) {
    raw::Written w = raw::WriteSome(fd, text.substr(all.bytes), ends);
    all.bytes += w.bytes;
    if (w.missing || !w.error.empty() || w.bytes == 0) {
      all.error = w.missing ? "no such stream" : w.error;
      break;
    }
  }
  return all;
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
  raw::Written written = WriteAll(answer->error ? 2 : 1, answer->text);
  if (written.bytes == answer->text.size())
    return answer->status;
  std::string text = answer->text;
  text.pop_back();
  // A refusal keeps its status wherever it could be said: the status is the answer too.
  if (ui::ShowAnswerWithoutStream(std::string(Name), text, answer->error) || answer->error)
    return answer->status;
  const char* why = written.error.empty() ? "unknown error" : written.error.c_str();
#ifdef _WIN32
  // MinGW's fprintf is a printf of its own, which links its floating-point formatting too.
  std::fputs(std::string(Name).c_str(), stderr);
  std::fputs(": cannot write to standard output: ", stderr);
  std::fputs(why, stderr);
  std::fputs("\n", stderr);
#else
  // The C library's own, checked (__fprintf_chk) in the fortified build.
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", std::string(Name).c_str(), why);
#endif
  return 1;
}
