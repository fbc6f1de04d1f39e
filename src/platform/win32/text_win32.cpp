/*
 * Converts between UTF-8 and UTF-16 in two passes: one measures, the other fills a string of that
 * length.
 */
#include "platform/win32/text_win32.h"

#include <windows.h>

namespace ui::win32 {

std::wstring Widen(std::string_view text) {
  // The conversion call fails on a length of zero, so empty text returns early.
  if (text.empty())
    return {};
  int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty())
    return {};
  int size = static_cast<int>(text.size());
  // With an explicit length no terminator is counted, so n is the exact size.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

} // namespace ui::win32
