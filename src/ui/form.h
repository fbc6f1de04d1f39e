#pragma once

#include "ui/controls.h"
#include "ui/form_description.h"

#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

class TApplication;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// A window whose controls and event bindings come from its form description. A derived
// class publishes two name tables: its control members and its handlers.
class TForm : public TObject {
public:
  TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  ~TForm() override;

  std::string Caption;
  Rect Client{0, 0, 320, 240}; // Left/Top place the client area on the screen
  int DesignTimePPI = 96;
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;

  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  NativeId Handle() const { return handle_; }
  WidgetSet& Widgets() const;

protected:
  struct PublishedControl {
    std::string_view name;
    std::variant<TEdit**, TStaticText**> member;
  };
  struct PublishedHandler {
    std::string_view name;
    std::variant<TNotifyEvent, TKeyPressEvent> handler;
  };
  virtual std::vector<PublishedControl> PublishedControls() = 0;
  virtual std::vector<PublishedHandler> PublishedHandlers() = 0;
  // Applies a parsed description; throws FormDescriptionError naming the offending line.
  // The application object calls it with the class's own resource; a form without one may
  // load a description itself before it is created.
  void Load(const ObjectDescription& description, std::string_view className);

private:
  friend class TApplication;
  void ScaleTo(int ppi);
  void CreateNative();

  TApplication* app_ = nullptr;
  NativeId handle_ = NoNative;
  std::vector<std::unique_ptr<TControl>> controls_; // in tab order
};

} // namespace ui
