#include "app/main.h"

#include "app/title.h"
#include "runtime/extended.h"
#include "runtime/float_text.h"
#include "runtime/int_text.h"
#include "ui/reports.h"
#include "ui/standard_error.h"
#include "ui/stream_writer.h"

#include <atomic>

TMachineParameters MachineParameters;
TDfeld* Dfeld = nullptr;
TForm1* Form1 = nullptr;

namespace {

// The module's initialisation and finalisation.
struct ModuleMain {
  // Runs during static initialisation, so Dfeld is set up without a call from the program's body,
  // and is deleted at exit.
  ModuleMain() { Dfeld = new TDfeld{}; }
  ~ModuleMain() {
    delete Dfeld;
    Dfeld = nullptr;
  }
  ModuleMain(const ModuleMain&) = delete;
  ModuleMain& operator=(const ModuleMain&) = delete;
} moduleMain;

// The title the output speaks under. The writer may still speak while the process ends, after
// the application object is gone, so it keeps a copy that is never destroyed.
std::atomic<const std::string*> sayTitle{nullptr};

std::string SayTitle() {
  const std::string* title = sayTitle.load();
  return title ? *title : std::string(ProgramTitle);
}

void Say(const std::string& text) {
  ui::SayOnStandardError(SayTitle() + ": " + text);
}

// Standard output is descriptor 1 on both platforms. A write that fails is reported as the
// program's other failures are, in a message box as well on Windows.
ui::StreamWriter
    stateLines(1, ui::StreamWriter::AtBound::Wait,
               {[](const std::string& text) { ui::ReportFatalError(SayTitle(), text); }, Say},
               StateOutputBound());

void WriteStateLine() {
  stateLines.Write(StateLine(MachineParameters) + "\n");
}

} // namespace

ui::StreamWriter& StateOutput() {
  return stateLines;
}

void NameStateOutput(const std::string& title) {
  // Once per run; the one before may still be in use, so it is kept.
  sayTitle.store(new std::string(title));
}

std::string StateLine(const TMachineParameters& p) {
  return "{\"PoleCount\":" + rt::IntToStr(p.PoleCount) + ",\"ComPort\":" + rt::IntToStr(p.ComPort) +
         ",\"Speed\":" + rt::IntToStr(p.Speed) + ",\"Mode\":" + rt::IntToStr(p.Mode) +
         ",\"Frequency\":" + rt::ShortestText(p.Frequency) + "}";
}

// Returns a number within Min and Max, or none after telling the user that the text is no number.
// The field is rewritten only when the number was out of range: for 2 to 12, "99" becomes "12",
// but "007" stays as typed.
std::optional<std::int32_t> ReadClampedInt(ui::TEdit& Field, std::int32_t Min, std::int32_t Max) {
  std::int32_t v = 0;
  try {
    v = rt::StrToInt(Field.Text());
  } catch (const rt::EConvertError&) {
    ui::ShowMessage("Fehler: keine Zahl eingegeben");
    return std::nullopt;
  }
  if (Min <= v && v <= Max)
    return v;
  if (v < Min)
    v = Min;
  if (v > Max)
    v = Max;
  Field.SetText(rt::IntToStr(v));
  return v;
}

void TForm1::ComEnter(ui::TObject*) {
  // The conversion comes first: if it throws, ComPort keeps its value and no line is written.
  MachineParameters.ComPort = rt::StrToInt(EditCom->Text());
  WriteStateLine();
}

void TForm1::EditKeyPressInt(ui::TObject*, char& Key) {
  // Backspace arrives as a character too, so it has to pass along with the digits.
  if (Key != '\b' && !(Key >= '0' && Key <= '9'))
    Key = 0;
}

void TForm1::EditKeyPressFlt(ui::TObject*, char& Key) {
  if (Key != '\b' && Key != ',' && Key != '.' && !(Key >= '0' && Key <= '9'))
    Key = 0;
}

void TForm1::X1Enter(ui::TObject*) {
  if (std::optional<std::int32_t> a = ReadClampedInt(*EditPolzahl, 2, 12)) {
    // Integer division rounds odd counts down: 7 / 2 * 2 is 6. The lower limit of 2 keeps the
    // result from becoming 0.
    MachineParameters.PoleCount = *a / 2 * 2;
    // The frequency follows from speed and pole count except in mode 1, where it keeps its value.
    // The new pole count must be stored before this.
    if (MachineParameters.Mode != 1)
      MachineParameters.Frequency =
          rt::RoundedFrequency(MachineParameters.Speed, MachineParameters.PoleCount);
  }
  // Also runs when the text was no number; the line then repeats the unchanged record.
  WriteStateLine();
}

std::vector<ui::TForm::PublishedControl> TForm1::PublishedControls() {
  return {{"EditCom", &EditCom},
          {"StaticText_COM", &StaticText_COM},
          {"EditPolzahl", &EditPolzahl},
          {"StaticText_Polzahl", &StaticText_Polzahl}};
}

std::vector<ui::TForm::PublishedHandler> TForm1::PublishedHandlers() {
  using ui::TObject;
  // The handlers capture this, so they must not be called once the form is gone.
  return {{"ComEnter", ui::TNotifyEvent([this](TObject* s) { ComEnter(s); })},
          {"EditKeyPressInt",
           ui::TKeyPressEvent([this](TObject* s, char& k) { EditKeyPressInt(s, k); })},
          {"EditKeyPressFlt",
           ui::TKeyPressEvent([this](TObject* s, char& k) { EditKeyPressFlt(s, k); })},
          {"X1Enter", ui::TNotifyEvent([this](TObject* s) { X1Enter(s); })}};
}
