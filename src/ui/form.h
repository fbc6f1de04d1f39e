#pragma once

#include "ui/controls.h"
#include "ui/form_description.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ui {

class TApplication;

// The frames a window can have: a caption bar and a fixed size, in the normal or the tool
// window's kind.
enum class TFormBorderStyle { bsSingle, bsToolWindow };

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
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSingle;

  const std::vector<std::unique_ptr<TControl>>& Controls() const { return controls_; }
  NativeId Handle() const { return handle_; }
  WidgetSet& Widgets() const;

protected:
  // A control member a form class publishes by name; the member's class is the kind of
  // control the description must give it.
  struct PublishedControl {
    template <class Kind>
    PublishedControl(std::string_view memberName, Kind** member)
        : name(memberName), kind(Kind::ClassName), create([member](TForm& owner) {
            auto control = std::make_unique<Kind>(owner);
            *member = control.get();
            return std::unique_ptr<TControl>(std::move(control));
          }) {}
    std::string_view name;
    std::string_view kind;
    // Creates the control and binds the member to it.
    std::function<std::unique_ptr<TControl>(TForm&)> create;
  };
  using PublishedHandler = ui::PublishedHandler;
  virtual std::vector<PublishedControl> PublishedControls() = 0;
  virtual std::vector<PublishedHandler> PublishedHandlers() = 0;
  // Applies a parsed description; throws FormDescriptionError naming the offending line.
  // The application object calls it with the class's own resource; a form without one may
  // load a description itself before it is created.
  void Load(const ObjectDescription& description, std::string_view className);

private:
  friend class TApplication;
  void ApplyFormProperties(const ObjectDescription& description, std::string_view className,
                           FormLoading& loading);
  void BuildControl(const ObjectDescription& child, const std::vector<PublishedControl>& members,
                    std::string_view className, FormLoading& loading);
  void KeepDesign();
  void ScaleTo(int ppi);
  // Scales the layout the description gave to a new density and lays the native window out
  // again: from the description's places each time, so that no rounding adds up.
  void Rescale(int ppi);
  void CreateNative(WidgetSet& widgets);
  // The native window and its controls are gone: the form asks nothing more of them.
  void ForgetNative();

  WidgetSet* widgets_ = nullptr; // set as the native window is created
  NativeId handle_ = NoNative;
  std::vector<std::unique_ptr<TControl>> controls_; // in tab order
  // The layout as the description gave it, kept as the form is first scaled.
  struct Design {
    int ppi;
    int width;
    int height;
    std::vector<Rect> bounds; // in controls_' order
  };
  std::optional<Design> design_;
};

} // namespace ui
