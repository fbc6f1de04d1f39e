// The program body: start-up in the order the platform expects.

#include "app/command_line.h"
#include "app/main.h"

#include "ui/callback_boundary.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = AnswerCommandLine(argc, argv))
    return *status;
  try {
    ui::RequireDerivedFormResource = true;
    ui::Application.Scaled = true;
    ui::Application.Initialize();
    ui::Application.CreateForm(Form1);
    ui::Application.Run();
  } catch (...) {
    // Nothing in the program handles a start-up failure; report it where it can be seen.
    ui::Application.ReportFatal(ui::CurrentExceptionText());
    return 1;
  }
  return 0;
}
