#include "ui/host.h"

// A Linux program's standard error is seen: the line says it all.
void ui::ShowFatalError(const std::string&, const std::string&) {}

bool ui::ShowAnswerWithoutStream(const std::string&, const std::string&, bool) {
  return false;
}
