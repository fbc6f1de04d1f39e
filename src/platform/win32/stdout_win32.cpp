#include "ui/host.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <io.h>

// The C run time's descriptor 1 in text mode, as standard output always was: "\n" is written
// as CR LF.
namespace stdio {

// A Windows program started without standard streams has no descriptors 0 to 2 to take over:
// nothing it opens becomes one.
void GuardStandardStreams() {}

// Whether the run time opened descriptor 1 on a handle it was given.
bool HasStandardOutput() {
  auto out = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  return out != nullptr && out != INVALID_HANDLE_VALUE && out != reinterpret_cast<HANDLE>(-2);
}

namespace {

// The run time maps a pipe whose reader has gone to EINVAL: the system's own error says more,
// in the words the Linux build uses.
std::string WriteError(int n) {
  switch (GetLastError()) {
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
  case ERROR_PIPE_NOT_CONNECTED:
    return std::strerror(EPIPE);
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return std::strerror(ENOSPC);
  default:
    // Nothing written of a non-empty write: a full disk.
    return std::strerror(n < 0 ? errno : ENOSPC);
  }
}

} // namespace

Written WriteSome(int fd, std::string_view data) {
  SetLastError(ERROR_SUCCESS);
  int n = _write(fd, data.data(), static_cast<unsigned>(data.size()));
  if (n > 0)
    return {static_cast<std::size_t>(n), {}, false};
  // Under Wine a process started without standard output may still have a handle for it,
  // which the run time cannot write.
  if (n < 0 && errno == EBADF)
    return {0, {}, true};
  return {0, WriteError(n), false};
}

void BlockSignalsInThisThread() {}

void DropPartialRecord(int fd, std::size_t bytes) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK)
    return;
  long long at = _lseeki64(fd, 0, SEEK_CUR);
  auto cut = static_cast<long long>(bytes);
  if (at >= cut && _lseeki64(fd, at - cut, SEEK_SET) == at - cut)
    SetEndOfFile(file);
}

} // namespace stdio
