#pragma once

#include "ui/properties.h"
#include "ui/widgetset.h"

#include <string>
#include <string_view>

namespace ui {

class TForm;

class TObject {
public:
  virtual ~TObject() = default;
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
  virtual NativeId CreateNative(NativeId window) = 0;
  // Runs once every control of the window has its native control.
  virtual void TieNative() {}

private:
  friend class TForm;
  TForm* owner_;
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
  NativeId CreateNative(NativeId window) override;

private:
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
  NativeId CreateNative(NativeId window) override;
  void TieNative() override;

private:
  int Room() const;
};

} // namespace ui
