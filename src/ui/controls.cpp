/*
 * Implements the text field and the static label: reading their properties, scaling them, and
 * creating, placing and updating their native controls. Each kind finds its properties in a table
 * of setters built once, on first use. Until a native control exists the values live in members,
 * which CreateNative hands to the widget set. Labels are tied to their fields in a later step,
 * because that needs the handles of both.
 */
#include "ui/controls.h"

#include "ui/scaling.h"

#include <algorithm>

namespace ui {

WidgetSet& TControl::Widgets() const {
  return *widgets_;
}

void TControl::ScaleBounds(int ppi, int designPPI, bool height) {
  auto scale = [&](int& v) { v = ScaleToPPI(v, ppi, designPPI); };
  scale(Bounds.Left);
  scale(Bounds.Top);
  scale(Bounds.Width);
  if (height)
    scale(Bounds.Height);
}

void TControl::LayNative(const NativeParent& parent) {
  // The last argument is a limit that depends on the kind: TEdit passes a height, TStaticText a
  // width, and this default passes 0.
  parent.widgets.SetBounds(handle_, Bounds, 0);
}

std::string TEdit::Text() const {
  return Handle() == NoNative ? initialText_ : Widgets().GetText(Handle());
}

void TEdit::SetText(const std::string& text) {
  if (Handle() == NoNative) {
    // Kept for CreateNative. Once the native control exists it holds the text, and this member is
    // no longer updated or read by Text.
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

void TEdit::ApplyProperty(const Property& p, FormLoading& loading) {
  static const Setters<TEdit> setters = [] {
    Setters<TEdit> s;
    AddCommonSetters(s);
    // The qualifier is needed: inside TEdit the plain name finds the member function Text, not the
    // function that reads a property.
    s["Text"] = [](TEdit& c, const Property& v, FormLoading&) { c.initialText_ = ui::Text(v); };
    s["NumbersOnly"] = [](TEdit& c, const Property& v, FormLoading&) { c.NumbersOnly = Bool(v); };
    s["OnKeyPress"] = [](TEdit& c, const Property& v, FormLoading& l) {
      c.OnKeyPress = l.Handler<TKeyPressEvent>(v);
    };
    s["OnEditingDone"] = [](TEdit& c, const Property& v, FormLoading& l) {
      c.OnEditingDone = l.Handler<TNotifyEvent>(v);
    };
    return s;
  }();
  Apply(*this, p, setters, ClassName, loading);
}

// A field as high as its font needs stays inside the window: with no usable font, GTK's entry
// asks for thousands of pixels.
int TEdit::MaxHeight(const NativeParent& parent) const {
  // In a client area 200 high, a field at Top 170 may be 30 high; at Top 210 the difference is -10
  // and the limit becomes 1.
  return std::max(parent.clientHeight - Bounds.Top, 1);
}

NativeId TEdit::CreateNative(const NativeParent& parent) {
  return parent.widgets.CreateEdit(parent.window,
                                   EditSpec{Bounds, initialText_, NumbersOnly, MaxHeight(parent)});
}

void TEdit::LayNative(const NativeParent& parent) {
  parent.widgets.SetBounds(Handle(), Bounds, MaxHeight(parent));
}

void TStaticText::ApplyProperty(const Property& p, FormLoading& loading) {
  static const Setters<TStaticText> setters = [] {
    Setters<TStaticText> s;
    AddCommonSetters(s);
    s["Caption"] = [](TStaticText& c, const Property& v, FormLoading&) { c.Caption = Text(v); };
    s["FocusControl"] = [](TStaticText& c, const Property& v, FormLoading& l) {
      // The label is captured by reference, so it must still exist, at the same address, when the
      // callback runs.
      l.ControlReference(v, [&c](TControl& named) { c.FocusControl = &named; });
    };
    s["ParentFont"] = [](TStaticText& c, const Property& v, FormLoading&) {
      c.ParentFont = Bool(v);
    };
    s["Font.Color"] = [](TStaticText& c, const Property& v, FormLoading&) {
      static const NamedValues<std::uint32_t> names = {{"clBlack", 0x000000}, {"clWhite", 0xFFFFFF},
                                                       {"clRed", 0xFF0000},   {"clGreen", 0x008000},
                                                       {"clBlue", 0x0000FF},  {"clGray", 0x808080}};
      c.Font.color = Named(v, names);
    };
    s["Font.Pitch"] = [](TStaticText& c, const Property& v, FormLoading&) {
      // An empty value marks a name that is listed but has no true or false of its own, here and
      // for the font quality below.
      static const NamedValues<bool> names = {
          {"fpDefault", false}, {"fpFixed", std::nullopt}, {"fpVariable", true}};
      c.Font.variablePitch = Named(v, names);
    };
    s["Font.Quality"] = [](TStaticText& c, const Property& v, FormLoading&) {
      static const NamedValues<bool> names = {{"fqDefault", false},
                                              {"fqDraft", true},
                                              {"fqProof", std::nullopt},
                                              {"fqAntialiased", std::nullopt}};
      c.Font.draftQuality = Named(v, names);
    };
    return s;
  }();
  Apply(*this, p, setters, ClassName, loading);
}

// The caption may reach the nearest control beside the label on its right, or the client
// area's edge: a toolkit's default font can be a few pixels wider than the one the places were
// designed with, and clipping at the label's own width would cut off the end of its caption.
int TStaticText::Room(const NativeParent& parent) const {
  // With a client width of 300 and Left 10 there is room for 290. A field beside it at Left 120
  // cuts that to 110. A label designed 130 wide still gets 130, since the result is never below
  // its own width.
  int room = parent.clientWidth - Bounds.Left;
  for (const auto& control : parent.controls) {
    const Rect& other = control->Bounds;
    // Two controls are beside each other when their vertical spans overlap. The comparisons are
    // strict, so a control that starts exactly at the label's bottom edge does not limit it.
    bool beside = other.Top < Bounds.Top + Bounds.Height && Bounds.Top < other.Top + other.Height;
    if (control.get() != this && beside && other.Left > Bounds.Left)
      room = std::min(room, other.Left - Bounds.Left);
  }
  return std::max(room, Bounds.Width);
}

NativeId TStaticText::CreateNative(const NativeParent& parent) {
  return parent.widgets.CreateLabel(parent.window,
                                    LabelSpec{Bounds, Caption, !ParentFont, Font, Room(parent)});
}

void TStaticText::LayNative(const NativeParent& parent) {
  // Room is worked out again from the current places, so the other controls must have their new
  // Bounds before this runs.
  parent.widgets.SetBounds(Handle(), Bounds, Room(parent));
}

void TStaticText::TieNative() {
  // Both handles must exist by now, which is why this is not part of CreateNative: the field may
  // be created after its label.
  if (FocusControl)
    Widgets().SetLabelFor(Handle(), FocusControl->Handle());
}

} // namespace ui
