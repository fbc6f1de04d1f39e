#include "app/state_output.h"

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

bool HasStandardOutput() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE;
}

Written WriteSome(int fd, std::string_view data) {
  int n = _write(fd, data.data(), static_cast<unsigned>(data.size()));
  if (n > 0)
    return {static_cast<std::size_t>(n), {}};
  // Nothing written of a non-empty write: a full disk.
  return {0, std::strerror(n < 0 ? errno : ENOSPC)};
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
