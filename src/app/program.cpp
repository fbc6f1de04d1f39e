// The program body: start-up in the order the platform expects.

#include "app/command_line.h"
#include "app/main.h"
#include "app/state_output.h"

#include "ui/callback_boundary.h"
#include "ui/host.h"
#include "ui/program_end.h"

int ProgramBody(int argc, char** argv) {
  // The command line is answered on the streams the program was started with, so that a
  // Windows program without them shows its answer instead of writing it into nothing.
  if (std::optional<int> status = AnswerCommandLine(argc, argv))
    return *status;
  // Before anything opens a file: the display connection must not become standard output.
  stdio::GuardStandardStreams();
  // However the program ends, the state lines still waiting are written first.
  ui::AtProgramEnd([] { return StateOutput().Finish(); });
  int status = 0;
  try {
    ui::RequireDerivedFormResource = true;
    ui::Application.Scaled = true;
    ui::Application.Initialize();
    ui::Application.CreateForm(Form1);
    ui::Application.Run();
  } catch (...) {
    // Nothing in the program handles a start-up failure; report it where it can be seen.
    ui::Application.ReportFatal(ui::CurrentExceptionText());
    status = 1;
  }
  return ui::FinishProgram(status);
}
