// The executable's entry point, apart from the body so that test programs link the body.

#include "app/main.h"

#include "ui/host.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> arguments = ui::CommandLineArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments)
    pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return ProgramBody(static_cast<int>(arguments.size()), pointers.data());
}
