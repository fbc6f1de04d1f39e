#include "ui/raw_output.h"

#include "platform/win32/console_win32.h"
#include "platform/win32/error_win32.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

// The standard streams are written to their handles as a Windows text stream is: "\n" as
// CR LF. The translation is our own, so that a write that stops part-way is counted in the
// bytes it was handed and fails with the system's own error.
namespace raw {

// A Windows program started without standard streams has no descriptors 0 to 2 to take over:
// nothing it opens becomes one.
void GuardStandardStreams() {}

namespace {

HANDLE HandleOf(int fd) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle == reinterpret_cast<HANDLE>(-2) ? INVALID_HANDLE_VALUE : handle;
}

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

bool StartsWithReturn(std::size_t at, const LineEnds& ends) {
  return at == 0 && ends.returnWritten;
}

} // namespace

// Whether the run time opened descriptor fd on a handle it was given.
bool HasStream(int fd) {
  HANDLE handle = HandleOf(fd);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::size_t LineEndSize() {
  return 2;
}

Written WriteSome(int fd, std::string_view data, LineEnds& ends) {
  HANDLE out = HandleOf(fd);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return {0, {}, true, false};
  std::string text;
  text.reserve(data.size() + data.size() / 8);
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\n' && !StartsWithReturn(i, ends))
      text += '\r';
    text += data[i];
  }
  SetLastError(ERROR_SUCCESS);
  DWORD n = 0;
  BOOL ok = ui::win32::WriteText(out, text, n);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  bool interrupted = error == ERROR_OPERATION_ABORTED;
  if (n == 0) {
    // Under Wine a process started without standard output may still have a handle for it,
    // which cannot be written.
    if (error == ERROR_INVALID_HANDLE)
      return {0, {}, true, false};
    if (interrupted)
      return {0, {}, false, true};
    return {0, WriteError(error), false, false};
  }
  // Back from the bytes written to the bytes handed over: a line's end counts once its LF is
  // written.
  std::size_t source = 0;
  std::size_t written = 0;
  while (source < data.size()) {
    std::size_t size = data[source] == '\n' && !StartsWithReturn(source, ends) ? 2 : 1;
    if (written + size > n)
      break;
    written += size;
    ++source;
  }
  ends.returnWritten = written < n;
  return {source, {}, false, interrupted};
}

// A pipe's contents cannot be asked for from its write end.
std::optional<std::size_t> Unread(int) {
  return std::nullopt;
}

// A pipe's room cannot be asked for without writing.
bool Writable(int) {
  return false;
}

// A console is written at once.
bool IsTerminal(int) {
  return false;
}

// Under Wine each thread makes about a megabyte of its stack resident as it starts, and the
// window waits for its making; a program started from Explorer or a shortcut has no standard
// streams to write at all.
bool WriterThreadWhenNeeded() {
  return true;
}

std::uintptr_t WriterThreadStarts() {
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                  THREAD_TERMINATE, FALSE, 0);
  return reinterpret_cast<std::uintptr_t>(self);
}

void Interrupt(std::uintptr_t writer) {
  if (writer != 0)
    CancelSynchronousIo(reinterpret_cast<HANDLE>(writer));
}

std::optional<std::uint64_t> FileOffset(int fd) {
  HANDLE file = HandleOf(fd);
  LARGE_INTEGER at{};
  LARGE_INTEGER none{};
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !SetFilePointerEx(file, none, &at, FILE_CURRENT))
    return std::nullopt;
  return static_cast<std::uint64_t>(at.QuadPart);
}

bool DropPartialRecord(int fd, const Partial& partial, const LineEnds& ends) {
  HANDLE file = HandleOf(fd);
  LARGE_INTEGER size{};
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) != partial.end)
    return false;
  // The bytes as written: a CR without its LF is one more.
  std::uint64_t cut = partial.bytes + (ends.returnWritten ? 1 : 0);
  if (partial.end < cut)
    return false;
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<long long>(partial.end - cut);
  return SetFilePointerEx(file, back, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The process heap gives back what it can by itself.
void GiveBackMemory() {}

// Windows limits what a process commits, not its address space: a reservation would give
// nothing back.
void KeepMemoryForLastWords() {}
void GiveMemoryForLastWords() noexcept {}

} // namespace raw
