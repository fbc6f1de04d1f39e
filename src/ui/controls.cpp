#include "ui/controls.h"

#include "ui/form.h"

namespace ui {

WidgetSet& TControl::Widgets() const {
  return owner_->Widgets();
}

std::string TEdit::Text() const {
  return Handle() == NoNative ? initialText_ : Widgets().GetText(Handle());
}

void TEdit::SetText(const std::string& text) {
  if (Handle() == NoNative) {
    initialText_ = text;
    return;
  }
  if (Widgets().GetText(Handle()) != text)
    Widgets().SetText(Handle(), text);
}

void TEdit::SelectAll() {
  if (Handle() != NoNative)
    Widgets().SelectAll(Handle());
}

} // namespace ui
