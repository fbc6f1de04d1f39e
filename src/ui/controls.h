#pragma once

#include "ui/properties.h"
#include "ui/widgetset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class TForm;
class TControl;

class TObject {
public:
  virtual ~TObject() = default;
};

// Where a control creates its native control: the widget set, the window, and the window's
// layout (its client width and its controls, this one among them).
struct NativeParent {
  WidgetSet& widgets;
  NativeId window;
  int clientWidth;
  int clientHeight;
  const std::vector<std::unique_ptr<TControl>>& controls;
};

// A control of a form. A kind of control is one class derived from this one: it reads its
// own properties, creates its native control and scales itself.
class TControl : public TObject {
public:
  std::string Name;
  Rect Bounds;
  int TabOrder = 0;
  bool TabStop = false;

  NativeId Handle() const { return handle_; }
  TForm& Owner() const { return *owner_; }

protected:
  explicit TControl(TForm& owner) : owner_(&owner) {}
  WidgetSet& Widgets() const;

  // The properties every kind has: its place, size and tab order.
  template <class Kind> static void AddCommonSetters(Setters<Kind>& s) {
    s["Left"] = [](Kind& c, const Property& p, FormLoading&) { c.Bounds.Left = Int(p); };
    s["Top"] = [](Kind& c, const Property& p, FormLoading&) { c.Bounds.Top = Int(p); };
    s["Width"] = [](Kind& c, const Property& p, FormLoading&) { c.Bounds.Width = Int(p); };
    s["Height"] = [](Kind& c, const Property& p, FormLoading&) { c.Bounds.Height = Int(p); };
    s["TabOrder"] = [](Kind& c, const Property& p, FormLoading&) { c.TabOrder = Int(p); };
    s["TabStop"] = [](Kind& c, const Property& p, FormLoading&) { c.TabStop = Bool(p); };
  }
  // Scales the place and width, and the height as well when the kind's height is its own.
  void ScaleBounds(int ppi, int designPPI, bool height);

  virtual void ApplyProperty(const Property& p, FormLoading& loading) = 0;
  virtual void ScaleTo(int ppi, int designPPI) = 0;
  virtual NativeId CreateNative(const NativeParent& parent) = 0;
  // Gives the native control the place and size the control has now.
  virtual void LayNative(const NativeParent& parent);
  // Runs once every control of the window has its native control.
  virtual void TieNative() {}

private:
  friend class TForm;
  TForm* owner_;
  WidgetSet* widgets_ = nullptr; // set as the native control is created
  NativeId handle_ = NoNative;
};

// Single-line text field.
class TEdit : public TControl {
public:
  static constexpr std::string_view ClassName = "TEdit";
  explicit TEdit(TForm& owner) : TControl(owner) { TabStop = true; }

  std::string Text() const;
  // Writing the current text changes nothing; any other text replaces it, caret at the start.
  void SetText(const std::string& text);
  void SelectAll();

  bool NumbersOnly = false;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEditingDone;

protected:
  void ApplyProperty(const Property& p, FormLoading& loading) override;
  // A text field's height follows from its font.
  void ScaleTo(int ppi, int designPPI) override { ScaleBounds(ppi, designPPI, false); }
  NativeId CreateNative(const NativeParent& parent) override;
  void LayNative(const NativeParent& parent) override;

private:
  int MaxHeight(const NativeParent& parent) const;

  std::string initialText_;
};

// Static label.
class TStaticText : public TControl {
public:
  static constexpr std::string_view ClassName = "TStaticText";
  explicit TStaticText(TForm& owner) : TControl(owner) {}

  std::string Caption;
  // The control this label names; it takes the label's caption as its accessible name.
  TControl* FocusControl = nullptr;
  bool ParentFont = true;
  FontSpec Font;

protected:
  void ApplyProperty(const Property& p, FormLoading& loading) override;
  void ScaleTo(int ppi, int designPPI) override { ScaleBounds(ppi, designPPI, true); }
  NativeId CreateNative(const NativeParent& parent) override;
  void LayNative(const NativeParent& parent) override;
  void TieNative() override;

private:
  int Room(const NativeParent& parent) const;
};

} // namespace ui
