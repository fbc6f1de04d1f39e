#include "ui/host.h"

std::vector<std::string> ui::CommandLineArguments(int argc, char** argv) {
  return {argv, argv + argc};
}

// A Linux program's standard error is seen: the line says it all.
void ui::ShowFatalError(const std::string&, const std::string&) {}

bool ui::ShowAnswerWithoutStream(const std::string&, const std::string&, bool) {
  return false;
}
