/*
 * Turns Win32 error codes into readable text, either returned as a string or thrown with the
 * thread's last error.
 */
#include "platform/win32/error_win32.h"

#include "platform/win32/text_win32.h"

#include <stdexcept>

namespace ui::win32 {

std::string SystemError(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // When no text is found the length is 0 and the buffer stays null, so the result falls back to
  // the bare "code N".
  std::wstring text(buffer ? buffer : L"", length);
  LocalFree(buffer);
  // The system's texts end with a full stop and a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.' ||
                           text.back() == L' '))
    text.pop_back();
  std::string out = "code " + std::to_string(code);
  return text.empty() ? out : out + ": " + Narrow(text);
}

void ThrowLastError(std::string_view what) {
  // Read before anything else, since building the message makes system calls that can overwrite
  // it.
  DWORD code = GetLastError();
  throw std::runtime_error(std::string(what) + " (system error " + SystemError(code) + ")");
}

} // namespace ui::win32
