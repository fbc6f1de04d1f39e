// The executable's entry point, apart from the body so that test programs link the body.

#include "app/main.h"

int main(int argc, char** argv) {
  return ProgramBody(argc, argv);
}
