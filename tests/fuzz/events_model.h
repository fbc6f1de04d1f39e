#pragma once

// A reference model of the parameter window, written from the window's rules as they are
// stated, not from the component layer: for every raw event, which handler runs and what it
// writes, which dialog opens, where the focus goes, when a field's whole text is selected and
// which character reaches a field. It asks its World for what the component layer asks of a
// widget set (focus, text, selection, dialogs, the end of the loop).

#include "events_world.h"

#include <cstdint>

namespace fuzz {

class Model : public Side {
public:
  explicit Model(World& world) : world_(world) {}

  // The window opens.
  void Open();

  bool KeyDown(Ctl control, ui::KeyEvent event) override;
  void KeyUp(Ctl control, ui::KeyEvent event) override;
  bool Char(Ctl control, char32_t character) override;
  void FocusMoved(Ctl to) override;
  void ActiveChanged(bool active) override;
  void ButtonDown(Ctl control, ui::MouseButton button) override;
  void ButtonUp(Ctl control, ui::MouseButton button) override;
  void CloseRequested() override;

private:
  void EditingDone(Ctl field);
  void X1Enter();
  void ComEnter();
  std::size_t Dialog(const std::string& text, bool report);
  void WriteStateLine();
  void End();

  World& world_;
  bool closed_ = false;
  bool active_ = false;
  Ctl focus_ = Ctl::None;        // the window's focused control, as last reported
  Ctl enterPressed_ = Ctl::None; // the field that saw the last Enter press
  Ctl clicked_ = Ctl::None;      // a field that a button press is entering
  bool clickedByLeft_ = false;   // whether that press is the left button's
  std::size_t dialogs_ = 0;

  // The parameter record.
  std::int32_t poleCount_ = 0;
  std::int32_t comPort_ = 0;
  std::int32_t speed_ = 0;
  std::int32_t mode_ = 0;
  double frequency_ = 0.0;
};

} // namespace fuzz
