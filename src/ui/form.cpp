#include "ui/form.h"

#include "ui/application.h"
#include "ui/scaling.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <utility>

namespace ui {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

using Kind = PropertyValue::Kind;

void ExpectKind(const Property& p, Kind kind) {
  if (p.value.kind == kind)
    return;
  static const std::map<Kind, const char*> names = {{Kind::Integer, "a number"},
                                                    {Kind::Boolean, "True or False"},
                                                    {Kind::Identifier, "a name"},
                                                    {Kind::String, "a quoted text"}};
  throw FormDescriptionError(p.line, "property " + p.name + " expects " + names.at(kind));
}

int Int(const Property& p) {
  ExpectKind(p, Kind::Integer);
  if (p.value.integer < std::numeric_limits<int>::min() ||
      p.value.integer > std::numeric_limits<int>::max())
    throw FormDescriptionError(p.line, "property " + p.name + " is out of range");
  return static_cast<int>(p.value.integer);
}

bool Bool(const Property& p) {
  ExpectKind(p, Kind::Boolean);
  return p.value.boolean;
}

const std::string& Text(const Property& p) {
  ExpectKind(p, Kind::String);
  return p.value.text;
}

template <class Enum>
Enum Named(const Property& p, const std::map<std::string, Enum, std::less<>>& names) {
  ExpectKind(p, Kind::Identifier);
  auto it = names.find(p.value.text);
  if (it == names.end())
    throw FormDescriptionError(p.line, "unknown value " + p.value.text + " of " + p.name);
  return it->second;
}

// Applies a property through a table of setters; unknown names are refused.
template <class Target>
void Apply(Target& target, const Property& p,
           const std::map<std::string, std::function<void(Target&, const Property&)>, std::less<>>&
               setters,
           std::string_view kind) {
  auto it = setters.find(p.name);
  if (it == setters.end())
    throw FormDescriptionError(p.line, "unknown property " + p.name + " of " + std::string(kind));
  it->second(target, p);
}

template <class Target>
using Setters = std::map<std::string, std::function<void(Target&, const Property&)>, std::less<>>;

template <class C> void AddBounds(Setters<C>& s) {
  s["Left"] = [](C& c, const Property& p) { c.Bounds.Left = Int(p); };
  s["Top"] = [](C& c, const Property& p) { c.Bounds.Top = Int(p); };
  s["Width"] = [](C& c, const Property& p) { c.Bounds.Width = Int(p); };
  s["Height"] = [](C& c, const Property& p) { c.Bounds.Height = Int(p); };
  s["TabOrder"] = [](C& c, const Property& p) { c.TabOrder = Int(p); };
  s["TabStop"] = [](C& c, const Property& p) { c.TabStop = Bool(p); };
}

const Setters<TForm>& FormSetters() {
  static const Setters<TForm> setters = [] {
    Setters<TForm> s;
    s["Left"] = [](TForm& f, const Property& p) { f.Client.Left = Int(p); };
    s["Top"] = [](TForm& f, const Property& p) { f.Client.Top = Int(p); };
    // A form's Width and Height are those of its client area, as ClientWidth/ClientHeight.
    s["Width"] = [](TForm& f, const Property& p) { f.Client.Width = Int(p); };
    s["Height"] = [](TForm& f, const Property& p) { f.Client.Height = Int(p); };
    s["ClientWidth"] = s["Width"];
    s["ClientHeight"] = s["Height"];
    s["DesignTimePPI"] = [](TForm& f, const Property& p) {
      f.DesignTimePPI = Int(p);
      if (f.DesignTimePPI <= 0)
        throw FormDescriptionError(p.line, "DesignTimePPI must be positive");
    };
    s["Caption"] = [](TForm& f, const Property& p) { f.Caption = Text(p); };
    s["BorderStyle"] = [](TForm& f, const Property& p) {
      static const std::map<std::string, TFormBorderStyle, std::less<>> names = {
          {"bsNone", TFormBorderStyle::bsNone},
          {"bsSingle", TFormBorderStyle::bsSingle},
          {"bsSizeable", TFormBorderStyle::bsSizeable},
          {"bsDialog", TFormBorderStyle::bsDialog},
          {"bsToolWindow", TFormBorderStyle::bsToolWindow},
          {"bsSizeToolWin", TFormBorderStyle::bsSizeToolWin}};
      f.BorderStyle = Named(p, names);
    };
    return s;
  }();
  return setters;
}

const Setters<TStaticText>& LabelSetters() {
  static const Setters<TStaticText> setters = [] {
    Setters<TStaticText> s;
    AddBounds(s);
    s["Caption"] = [](TStaticText& c, const Property& p) { c.Caption = Text(p); };
    s["ParentFont"] = [](TStaticText& c, const Property& p) { c.ParentFont = Bool(p); };
    s["Font.Color"] = [](TStaticText& c, const Property& p) {
      static const std::map<std::string, std::uint32_t, std::less<>> names = {
          {"clBlack", 0x000000}, {"clWhite", 0xFFFFFF}, {"clRed", 0xFF0000},
          {"clGreen", 0x008000}, {"clBlue", 0x0000FF},  {"clGray", 0x808080}};
      c.Font.color = Named(p, names);
    };
    s["Font.Pitch"] = [](TStaticText& c, const Property& p) {
      static const std::map<std::string, bool, std::less<>> names = {
          {"fpDefault", false}, {"fpFixed", false}, {"fpVariable", true}};
      c.Font.variablePitch = Named(p, names);
    };
    s["Font.Quality"] = [](TStaticText& c, const Property& p) {
      static const std::map<std::string, bool, std::less<>> names = {
          {"fqDefault", false}, {"fqDraft", true}, {"fqProof", false}, {"fqAntialiased", false}};
      c.Font.draftQuality = Named(p, names);
    };
    return s;
  }();
  return setters;
}

} // namespace

TForm::~TForm() {
  if (handle_ != NoNative)
    Widgets().DestroyWindow(handle_);
}

WidgetSet& TForm::Widgets() const {
  return app_->Widgets();
}

void TForm::Load(const ObjectDescription& description, std::string_view className) {
  if (!SameText(description.kind, className))
    throw FormDescriptionError(description.line,
                               "describes " + description.kind + ", not " + std::string(className));
  for (const Property& p : description.properties)
    Apply(*this, p, FormSetters(), className);

  std::vector<PublishedControl> members = PublishedControls();
  std::vector<PublishedHandler> handlers = PublishedHandlers();
  auto handlerNamed = [&](const Property& p) -> const PublishedHandler& {
    ExpectKind(p, Kind::Identifier);
    for (const PublishedHandler& h : handlers)
      if (h.name == p.value.text)
        return h;
    throw FormDescriptionError(p.line,
                               "no handler " + p.value.text + " in " + std::string(className));
  };
  auto bindNotify = [&](const Property& p, TNotifyEvent& event) {
    const auto* h = std::get_if<TNotifyEvent>(&handlerNamed(p).handler);
    if (!h)
      throw FormDescriptionError(p.line, p.value.text + " does not fit " + p.name);
    event = *h;
  };
  auto bindKeyPress = [&](const Property& p, TKeyPressEvent& event) {
    const auto* h = std::get_if<TKeyPressEvent>(&handlerNamed(p).handler);
    if (!h)
      throw FormDescriptionError(p.line, p.value.text + " does not fit " + p.name);
    event = *h;
  };
  Setters<TEdit> editSetters;
  AddBounds(editSetters);
  editSetters["Text"] = [](TEdit& c, const Property& p) { c.initialText_ = Text(p); };
  editSetters["NumbersOnly"] = [](TEdit& c, const Property& p) { c.NumbersOnly = Bool(p); };
  editSetters["OnKeyPress"] = [&](TEdit& c, const Property& p) { bindKeyPress(p, c.OnKeyPress); };
  editSetters["OnEditingDone"] = [&](TEdit& c, const Property& p) {
    bindNotify(p, c.OnEditingDone);
  };

  // A label may name a control described after it: the names are resolved once all exist.
  std::vector<std::pair<TStaticText*, const Property*>> focusControls;
  Setters<TStaticText> labelSetters = LabelSetters();
  labelSetters["FocusControl"] = [&](TStaticText& c, const Property& p) {
    ExpectKind(p, Kind::Identifier);
    focusControls.emplace_back(&c, &p);
  };

  std::vector<std::string_view> bound;
  for (const ObjectDescription& child : description.children) {
    if (!child.children.empty())
      throw FormDescriptionError(child.children.front().line,
                                 child.kind + " cannot hold other controls");
    auto member = std::find_if(members.begin(), members.end(),
                               [&](const PublishedControl& m) { return m.name == child.name; });
    if (member == members.end())
      throw FormDescriptionError(child.line,
                                 "no member " + child.name + " in " + std::string(className));
    if (std::find(bound.begin(), bound.end(), member->name) != bound.end())
      throw FormDescriptionError(child.line, "second control named " + child.name);
    std::unique_ptr<TControl> control;
    if (child.kind == "TEdit") {
      auto** slot = std::get_if<TEdit**>(&member->member);
      if (!slot)
        throw FormDescriptionError(child.line, child.name + " is not a TEdit member");
      auto edit = std::make_unique<TEdit>(*this);
      for (const Property& p : child.properties)
        Apply(*edit, p, editSetters, child.kind);
      **slot = edit.get();
      control = std::move(edit);
    } else if (child.kind == "TStaticText") {
      auto** slot = std::get_if<TStaticText**>(&member->member);
      if (!slot)
        throw FormDescriptionError(child.line, child.name + " is not a TStaticText member");
      auto label = std::make_unique<TStaticText>(*this);
      for (const Property& p : child.properties)
        Apply(*label, p, labelSetters, child.kind);
      **slot = label.get();
      control = std::move(label);
    } else {
      throw FormDescriptionError(child.line, "unknown kind " + child.kind);
    }
    control->Name = child.name;
    bound.push_back(member->name);
    controls_.push_back(std::move(control));
  }
  for (const PublishedControl& m : members)
    if (std::find(bound.begin(), bound.end(), m.name) == bound.end())
      throw FormDescriptionError(description.line,
                                 "member " + std::string(m.name) + " has no control");
  for (auto [label, p] : focusControls) {
    auto named = std::find_if(controls_.begin(), controls_.end(),
                              [&name = p->value.text](const auto& c) { return c->Name == name; });
    if (named == controls_.end())
      throw FormDescriptionError(p->line, "no control " + p->value.text + " for " + p->name);
    label->FocusControl = named->get();
  }
  std::stable_sort(controls_.begin(), controls_.end(),
                   [](const auto& a, const auto& b) { return a->TabOrder < b->TabOrder; });
}

void TForm::ScaleTo(int ppi) {
  auto scale = [&](int& v) { v = ScaleToPPI(v, ppi, DesignTimePPI); };
  scale(Client.Width);
  scale(Client.Height);
  for (auto& c : controls_) {
    scale(c->Bounds.Left);
    scale(c->Bounds.Top);
    scale(c->Bounds.Width);
    // A text field's height follows from its font; only labels scale theirs.
    if (dynamic_cast<TStaticText*>(c.get()))
      scale(c->Bounds.Height);
  }
  DesignTimePPI = ppi;
}

void TForm::CreateNative() {
  WidgetSet& ws = Widgets();
  bool tool = BorderStyle == TFormBorderStyle::bsToolWindow ||
              BorderStyle == TFormBorderStyle::bsSizeToolWin;
  handle_ = ws.CreateWindow(WindowSpec{Caption, Client, tool});
  for (auto& c : controls_) {
    if (auto* edit = dynamic_cast<TEdit*>(c.get()))
      c->handle_ =
          ws.CreateEdit(handle_, EditSpec{c->Bounds, edit->initialText_, edit->NumbersOnly});
    else if (auto* label = dynamic_cast<TStaticText*>(c.get()))
      c->handle_ = ws.CreateLabel(
          handle_, LabelSpec{c->Bounds, label->Caption, !label->ParentFont, label->Font});
  }
  for (auto& c : controls_)
    if (auto* label = dynamic_cast<TStaticText*>(c.get()); label && label->FocusControl)
      ws.SetLabelFor(label->Handle(), label->FocusControl->Handle());
}

} // namespace ui
