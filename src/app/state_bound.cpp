#include "app/main.h"

#include "ui/stream_writer.h"

std::size_t StateOutputBound() {
  return ui::StreamWriter::DefaultBound;
}
