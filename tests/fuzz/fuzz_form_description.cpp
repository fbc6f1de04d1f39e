// Every input: no crash or sanitizer report, no exception but the parser's own, and every
// refusal names a line of the text.

#include "ui/form_description.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    ui::ParseFormDescription(text);
  } catch (const ui::FormDescriptionError& error) {
    // An empty text still has one (empty) line; a final line break starts no new one.
    const auto breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int lines = std::max(1, breaks + (text.ends_with('\n') ? 0 : 1));
    const std::string prefix = "form description line " + std::to_string(error.Line()) + ": ";
    if (error.Line() < 1 || error.Line() > lines ||
        std::string_view(error.what()).substr(0, prefix.size()) != prefix) {
      std::fprintf(stderr, "refusal names line %d of %d: %s\n", error.Line(), lines, error.what());
      std::abort();
    }
  }
  return 0;
}
