// The memory the backlog of state lines takes at its bound: a reader that takes nothing until
// the bound waits, then everything. Prints the resident set before, at its peak and after the
// backlog has drained, and the peak above the base as a multiple of the bound.

#include "ui/stream_writer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A field of /proc/self/status, in KiB.
long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(key))
      return std::stol(line.substr(std::strlen(key)));
  return -1;
}

} // namespace

int main() {
  using namespace std::chrono_literals;
  int fds[2];
  if (pipe(fds) != 0)
    return 1;
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  const std::string record =
      "{\"PoleCount\":0,\"ComPort\":4,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n";
  ui::StreamWriter out(fds[1], ui::StreamWriter::AtBound::Wait,
                       {[](const std::string&) {}, [](const std::string&) {}});
  if (!out.Start().empty())
    return 1;
  long base = StatusKiB("VmRSS:");
  std::thread reader([&] {
    while (out.Waiting() < ui::StreamWriter::DefaultBound)
      std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    char buffer[65536];
    while (read(fds[0], buffer, sizeof buffer) > 0) {
    }
  });
  std::size_t records = (ui::StreamWriter::DefaultBound + (std::size_t{8} << 20)) / record.size();
  for (std::size_t i = 0; i < records; ++i)
    out.Write(record);
  out.Flush();
  long peak = StatusKiB("VmHWM:");
  std::this_thread::sleep_for(200ms);
  long after = StatusKiB("VmRSS:");
  close(fds[1]);
  reader.join();
  double bound = static_cast<double>(ui::StreamWriter::DefaultBound >> 10);
  std::printf("RSS MiB: base %.1f, peak %.1f, after draining %.1f; peak above base / bound %.3f\n",
              static_cast<double>(base) / 1024, static_cast<double>(peak) / 1024,
              static_cast<double>(after) / 1024, static_cast<double>(peak - base) / bound);
  return 0;
}
