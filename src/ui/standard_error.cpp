#include "ui/standard_error.h"

#include "ui/stream_writer.h"

namespace ui {

namespace {

// Lines waiting beyond this are dropped: notes are few, a flood of them must not grow without
// end while nobody reads.
constexpr std::size_t kMaxWaiting = std::size_t{64} << 10;

// Never destroyed: a line may still be said while the process ends, after static destruction.
StreamWriter& Lines() {
  static auto* lines = new StreamWriter(2, StreamWriter::AtBound::Drop, {}, kMaxWaiting);
  return *lines;
}

} // namespace

std::string StartStandardError(const std::string& name, StreamWriter::Thread thread) {
  Lines().Name(name);
  return Lines().Start(thread);
}

void SayOnStandardError(std::string_view text) {
  std::string line(text);
  line += '\n';
  Lines().Write(line);
}

void DrainStandardError(std::chrono::steady_clock::time_point start,
                        std::chrono::milliseconds patience) {
  Lines().Finish(start, patience);
}

} // namespace ui
