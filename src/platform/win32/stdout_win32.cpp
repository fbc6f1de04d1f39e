#include "ui/host.h"

#include "platform/win32/error_win32.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

// Standard output is written to its handle as a Windows text stream is: "\n" as CR LF. The
// translation is our own, so that a write that stops part-way is counted in the bytes it was
// handed and fails with the system's own error.
namespace stdio {

// A Windows program started without standard streams has no descriptors 0 to 2 to take over:
// nothing it opens becomes one.
void GuardStandardStreams() {}

namespace {

HANDLE HandleOf(int fd) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle == reinterpret_cast<HANDLE>(-2) ? INVALID_HANDLE_VALUE : handle;
}

// A write that stopped between the CR and the LF of a line's end: the CR is in the output, the
// line's end is not. Only the writer thread writes.
bool returnWithoutNewline = false;

// In the words the Linux build uses where there are such words.
std::string WriteError(DWORD code) {
  switch (code) {
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
  case ERROR_PIPE_NOT_CONNECTED:
    return std::strerror(EPIPE);
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
  case ERROR_SUCCESS: // nothing written of a non-empty write, and no reason given
    return std::strerror(ENOSPC);
  default:
    return ui::win32::SystemError(code);
  }
}

} // namespace

// Whether the run time opened descriptor 1 on a handle it was given.
bool HasStandardOutput() {
  HANDLE out = HandleOf(1);
  return out != nullptr && out != INVALID_HANDLE_VALUE;
}

Written WriteSome(int fd, std::string_view data) {
  HANDLE out = HandleOf(fd);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return {0, {}, true};
  std::string text;
  text.reserve(data.size() + data.size() / 8);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n' && !(i == 0 && returnWithoutNewline))
      text += '\r';
    text += data[i];
  }
  SetLastError(ERROR_SUCCESS);
  DWORD n = 0;
  BOOL ok = WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  DWORD error = GetLastError();
  if (n == 0) {
    // Under Wine a process started without standard output may still have a handle for it,
    // which cannot be written.
    if (error == ERROR_INVALID_HANDLE)
      return {0, {}, true};
    return {0, WriteError(ok ? ERROR_SUCCESS : error), false};
  }
  // Back from the bytes written to the bytes handed over: a line's end counts once its LF is
  // written.
  std::size_t source = 0;
  std::size_t written = 0;
  while (source < data.size()) {
    std::size_t size = data[source] == '\n' && !(source == 0 && returnWithoutNewline) ? 2 : 1;
    if (written + size > n)
      break;
    written += size;
    ++source;
  }
  returnWithoutNewline = written < n;
  return {source, {}, false};
}

void BlockSignalsInThisThread() {}

void DropPartialRecord(int fd, std::size_t bytes) {
  HANDLE file = HandleOf(fd);
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK)
    return;
  LARGE_INTEGER at{};
  LARGE_INTEGER none{};
  auto cut = static_cast<long long>(bytes + (returnWithoutNewline ? 1 : 0));
  if (!SetFilePointerEx(file, none, &at, FILE_CURRENT) || at.QuadPart < cut)
    return;
  LARGE_INTEGER back{};
  back.QuadPart = at.QuadPart - cut;
  if (SetFilePointerEx(file, back, nullptr, FILE_BEGIN))
    SetEndOfFile(file);
}

} // namespace stdio
