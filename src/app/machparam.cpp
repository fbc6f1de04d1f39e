// The program body: start-up in the order the platform expects.

#include "app/main.h"

#include <cstdio>
#include <exception>

int main() {
  try {
    ui::RequireDerivedFormResource = true;
    ui::Application.Scaled = true;
    ui::Application.Initialize();
    ui::Application.CreateForm(Form1);
    ui::Application.Run();
  } catch (const std::exception& error) {
    // Nothing in the program handles a start-up failure; report it where it can be seen.
    std::fprintf(stderr, "machparam: %s\n", error.what());
    return 1;
  }
  return 0;
}
