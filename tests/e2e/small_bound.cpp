// The bound of a test program that reaches it after about a thousand records.

#include "app/main.h"

std::size_t StateOutputBound() {
  return 65536;
}
