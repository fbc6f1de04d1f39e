#pragma once

// The parameter window: its class, handlers and the machine parameters it keeps.

#include "ui/application.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TMachineParameters {
  std::int32_t PoleCount = 0;
  std::int32_t ComPort = 0;
  std::int32_t Speed = 0;
  std::int32_t Mode = 0; // 1 stops the frequency from being derived
  double Frequency = 0.0;
};

extern TMachineParameters MachineParameters;

// The record as one JSON line, as written after every editing-done handler.
std::string StateLine(const TMachineParameters& parameters);

namespace ui {
class StreamWriter;
}
// Standard output, where the handlers hand their state lines.
ui::StreamWriter& StateOutput();
// How many bytes of records may wait for standard output's reader before the window waits
// (state_bound.cpp, in a file of its own: a test program links a lower one).
std::size_t StateOutputBound();
// The title the state output says its failures and notes under, from now on.
void NameStateOutput(const std::string& title);

// Data only; nothing in the window reads or writes it.
class TDfeld : public ui::TObject {};

// Created at module initialisation, released at module finalisation.
extern TDfeld* Dfeld;

class TForm1 : public ui::TForm {
public:
  static constexpr std::string_view ClassName = "TForm1";

  ui::TEdit* EditCom = nullptr;
  ui::TStaticText* StaticText_COM = nullptr;
  ui::TEdit* EditPolzahl = nullptr;
  ui::TStaticText* StaticText_Polzahl = nullptr;

  void ComEnter(ui::TObject* Sender);
  void EditKeyPressInt(ui::TObject* Sender, char& Key);
  void EditKeyPressFlt(ui::TObject* Sender, char& Key);
  void X1Enter(ui::TObject* Sender);

protected:
  std::vector<PublishedControl> PublishedControls() override;
  std::vector<PublishedHandler> PublishedHandlers() override;
};

extern TForm1* Form1;

// The field's integer, clamped into Min..Max (rewriting the field when clamped). Text that is
// not an integer brings a message and yields nothing.
std::optional<std::int32_t> ReadClampedInt(ui::TEdit& Field, std::int32_t Min, std::int32_t Max);

// The program body (program.cpp): start-up in the order the platform expects; what main runs.
int ProgramBody(int argc, char** argv);
