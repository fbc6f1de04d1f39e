#include "platform/win32/console_win32.h"

#include "platform/win32/text_win32.h"

#include <string>

namespace ui::win32 {

namespace {

// The bytes of the UTF-8 sequence that starts with lead.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0)
    return 4;
  if (lead >= 0xE0)
    return 3;
  if (lead >= 0xC0)
    return 2;
  return 1;
}

// How many bytes of text hold units UTF-16 units, sequence by sequence.
std::size_t BytesOfUnits(std::string_view text, DWORD units) {
  std::size_t bytes = 0;
  while (bytes < text.size()) {
    std::size_t length = SequenceLength(static_cast<unsigned char>(text[bytes]));
    DWORD needs = length == 4 ? 2 : 1;
    if (needs > units)
      break;
    units -= needs;
    bytes += length;
  }
  return bytes < text.size() ? bytes : text.size();
}

} // namespace

bool WriteText(HANDLE handle, std::string_view text, DWORD& written) {
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode))
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // A character cut at the end waits for the rest of its bytes in the next write.
  std::size_t whole = text.size();
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      if (SequenceLength(byte) > back)
        whole = text.size() - back;
      break;
    }
  }
  if (whole == 0)
    whole = text.size();
  std::wstring wide = Widen(text.substr(0, whole));
  DWORD units = 0;
  BOOL ok = WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &units, nullptr);
  written = static_cast<DWORD>(units == wide.size() ? whole : BytesOfUnits(text, units));
  return ok;
}

} // namespace ui::win32
