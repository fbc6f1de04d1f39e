// Every input: no crash or sanitizer report, the same outcome as the plain reference reading
// of the grammar (value, or refusal and its message), and an accepted value's decimal text
// converts back to that value.

#include "int_text_reference.h"
#include "runtime/int_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

fuzz::Conversion Convert(std::string_view text) {
  try {
    return {true, rt::StrToInt(text), {}};
  } catch (const rt::EConvertError& error) {
    return {false, 0, error.what()};
  }
}

[[noreturn]] void Fail(const char* what, std::string_view text, const fuzz::Conversion& got,
                       const fuzz::Conversion& want) {
  std::fprintf(stderr, "%s for a text of %zu bytes\n  got:  %s %d [%s]\n  want: %s %d [%s]\n", what,
               text.size(), got.accepted ? "accepted" : "rejected", got.value, got.message.c_str(),
               want.accepted ? "accepted" : "rejected", want.value, want.message.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::Conversion want = fuzz::ReferenceStrToInt(text);
  // The message travels as a C string (what()), so it can carry a text only up to a NUL;
  // a field's text never holds one.
  if (const std::size_t nul = want.message.find('\0'); nul != std::string::npos) {
    want.message.resize(nul);
  }
  const fuzz::Conversion got = Convert(text);
  if (!(got == want)) {
    Fail("differs from the reference", text, got, want);
  }
  if (got.accepted) {
    const std::string decimal = rt::IntToStr(got.value);
    const fuzz::Conversion back = Convert(decimal);
    if (!(back == got)) {
      Fail("decimal text does not convert back", decimal, back, got);
    }
  }
  return 0;
}
