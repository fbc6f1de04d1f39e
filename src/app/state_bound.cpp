#include "app/main.h"

#include "app/state_output.h"

std::size_t StateOutputBound() {
  return LineOutput::DefaultBound;
}
