// The program body: start-up in the order the platform expects.

#include "app/command_line.h"
#include "app/main.h"
#include "app/title.h"

#include "ui/ends.h"
#include "ui/program_end.h"
#include "ui/raw_output.h"
#include "ui/reports.h"
#include "ui/standard_error.h"
#include "ui/stream_writer.h"

namespace {

const std::string Name(ProgramTitle);

// The threads the program's ends rely on, before the window opens: without one of them a
// record could be lost without a word, or an end could wait for ever. They start once the
// toolkit has, since the C library's allocator locks on every call once a second thread
// exists, and the toolkit's start allocates the most; until then a signal that would end the
// program ends it at once (no record exists yet, and a start that hangs stays stoppable by
// Ctrl-C), and a line for standard error
// that cannot be written at once makes its writer's thread itself. Where the platform makes
// the writers' threads when lines first wait for them, a thread that cannot be made then is
// said at that line, and the records count as not delivered. The line that says why the start
// failed, or nothing.
std::string StartThreads() {
  auto writers = raw::WriterThreadWhenNeeded() ? ui::StreamWriter::Thread::WhenNeeded
                                               : ui::StreamWriter::Thread::AtStart;
  std::string error;
  if (!(error = ui::StartStandardError(Name, writers)).empty())
    return "the thread that writes standard error: " + error;
  if (!(error = StateOutput().Start(writers)).empty())
    return "the thread that writes the records: " + error;
  if (!(error = ends::StartWatcher()).empty())
    return "the thread that takes the signals that end the program: " + error;
  return {};
}

} // namespace

int ProgramBody(int argc, char** argv) {
  // Before any thread: a failed write is an error, the ending signals are the watcher's.
  ends::Prepare();
  // The command line is answered on the streams the program was started with, so that a
  // Windows program without them shows its answer instead of writing it into nothing.
  if (std::optional<int> status = AnswerCommandLine(argc, argv))
    return *status;
  // Before anything opens a file: the display connection must not become standard output.
  raw::GuardStandardStreams();
  raw::KeepMemoryForLastWords();
  // However the program ends, the state lines still waiting are written first; set before any
  // thread that may end it starts.
  ui::AtProgramEnd([] { return StateOutput().Finish(); });
  // Standard error is open for the toolkit's start, its thread made only for a line that waits.
  ui::StartStandardError(Name, ui::StreamWriter::Thread::WhenNeeded);
  int status = 0;
  try {
    ui::RequireDerivedFormResource = true;
    ui::Application.Scaled = true;
    ui::Application.Initialize();
    if (std::string error = StartThreads(); !error.empty()) {
      ui::SayOnStandardError(std::string(Name) + ": cannot start " + error);
      return ui::FinishProgram(1);
    }
    NameStateOutput(ui::Application.Title());
    ui::Application.CreateForm(Form1);
    ui::Application.Run();
  } catch (...) {
    // Nothing in the program handles a start-up failure; report it where it can be seen, with
    // memory for the report if it was memory that ran out.
    raw::GiveMemoryForLastWords();
    ui::Application.ReportFatal(ui::CurrentExceptionText());
    status = 1;
  }
  return ui::FinishProgram(status);
}
