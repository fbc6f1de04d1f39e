#pragma once

#include "ui/widgetset.h"

#include <functional>
#include <string>

namespace ui {

class TForm;

class TObject {
public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Key is the typed character; setting it to 0 discards the keystroke.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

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

private:
  friend class TForm;
  TForm* owner_;
  NativeId handle_ = NoNative;
};

// Single-line text field.
class TEdit : public TControl {
public:
  explicit TEdit(TForm& owner) : TControl(owner) { TabStop = true; }

  std::string Text() const;
  // Writing the current text changes nothing; any other text replaces it, caret at the start.
  void SetText(const std::string& text);
  void SelectAll();

  bool NumbersOnly = false;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEditingDone;

private:
  friend class TForm;
  std::string initialText_;
};

// Static label.
class TStaticText : public TControl {
public:
  explicit TStaticText(TForm& owner) : TControl(owner) {}

  std::string Caption;
  // The control this label names; it takes the label's caption as its accessible name.
  TControl* FocusControl = nullptr;
  bool ParentFont = true;
  FontSpec Font;
};

} // namespace ui
