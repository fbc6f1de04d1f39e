#include "ui/form.h"

#include "ui/scaling.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

namespace ui {

namespace {

// The ends of both ranges are given, so texts of different length never match. The casts are
// needed because std::tolower is undefined for a negative char.
bool SameText(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The table is built at the first call and shared by all forms; a setter receives its form as an
// argument and keeps nothing itself.
const Setters<TForm>& FormSetters() {
  static const Setters<TForm> setters = [] {
    Setters<TForm> s;
    s["Left"] = [](TForm& f, const Property& p, FormLoading&) { f.Client.Left = Int(p); };
    s["Top"] = [](TForm& f, const Property& p, FormLoading&) { f.Client.Top = Int(p); };
    // A form's Width and Height are those of its client area, as ClientWidth/ClientHeight.
    s["Width"] = [](TForm& f, const Property& p, FormLoading&) { f.Client.Width = Int(p); };
    s["Height"] = [](TForm& f, const Property& p, FormLoading&) { f.Client.Height = Int(p); };
    // Copies the setter stored under Width, so this has to come after Width and Height are filled
    // in. When a description gives both names, the later line wins.
    s["ClientWidth"] = s["Width"];
    s["ClientHeight"] = s["Height"];
    s["DesignTimePPI"] = [](TForm& f, const Property& p, FormLoading&) {
      f.DesignTimePPI = Int(p);
      if (f.DesignTimePPI <= 0)
        throw FormDescriptionError(p.line, "DesignTimePPI must be positive");
    };
    s["Caption"] = [](TForm& f, const Property& p, FormLoading&) { f.Caption = Text(p); };
    s["BorderStyle"] = [](TForm& f, const Property& p, FormLoading&) {
      // Every window has a fixed size: the sizeable styles, and those without a caption bar,
      // are refused rather than shown as something else.
      static const NamedValues<TFormBorderStyle> names = {
          {"bsNone", std::nullopt},
          {"bsSingle", TFormBorderStyle::bsSingle},
          {"bsSizeable", std::nullopt},
          {"bsDialog", std::nullopt},
          {"bsToolWindow", TFormBorderStyle::bsToolWindow},
          {"bsSizeToolWin", std::nullopt}};
      f.BorderStyle = Named(p, names);
    };
    return s;
  }();
  return setters;
}

} // namespace

// A window that was never created, or that ForgetNative has dropped, leaves NoNative here and is
// not destroyed again.
TForm::~TForm() {
  if (handle_ != NoNative)
    Widgets().DestroyWindow(handle_);
}

// May be called only after CreateNative has set widgets_; until then the pointer is null.
WidgetSet& TForm::Widgets() const {
  return *widgets_;
}

void TForm::Load(const ObjectDescription& description, std::string_view className) {
  FormLoading loading(PublishedHandlers(), className);
  ApplyFormProperties(description, className, loading);
  std::vector<PublishedControl> members = PublishedControls();
  for (const ObjectDescription& child : description.children)
    BuildControl(child, members, className, loading);
  // BuildControl refuses a control without a member; this refuses a member without a control,
  // which would leave the derived class with a pointer that nothing has set.
  for (const PublishedControl& m : members)
    if (std::none_of(controls_.begin(), controls_.end(),
                     [&](const auto& c) { return c->Name == m.name; }))
      throw FormDescriptionError(description.line,
                                 "member " + std::string(m.name) + " has no control");
  // Done only now, when every control exists, so that a property may name a control described
  // further down.
  loading.ResolveControlReferences([this](const std::string& name) -> TControl* {
    auto named = std::find_if(controls_.begin(), controls_.end(),
                              [&](const auto& c) { return c->Name == name; });
    return named == controls_.end() ? nullptr : named->get();
  });
  // The sort is stable, so equal TabOrder values keep the order of the description: A, B, C with
  // 1, 0, 1 become B, A, C. Only the owning pointers move, so the members and resolved references
  // stay valid.
  std::stable_sort(controls_.begin(), controls_.end(),
                   [](const auto& a, const auto& b) { return a->TabOrder < b->TabOrder; });
}

void TForm::ApplyFormProperties(const ObjectDescription& description, std::string_view className,
                                FormLoading& loading) {
  // The class name is compared without regard to case, unlike the names and kinds of controls,
  // which must match exactly.
  if (!SameText(description.kind, className))
    throw FormDescriptionError(description.line,
                               "describes " + description.kind + ", not " + std::string(className));
  for (const Property& p : description.properties)
    Apply(*this, p, FormSetters(), className, loading);
}

// The checks run from the general to the particular, so that the message names the nearest cause:
// nested controls, no such member, a name used twice, a kind no member has, and last a known kind
// on the wrong member.
void TForm::BuildControl(const ObjectDescription& child,
                         const std::vector<PublishedControl>& members, std::string_view className,
                         FormLoading& loading) {
  if (!child.children.empty())
    throw FormDescriptionError(child.children.front().line,
                               child.kind + " cannot hold other controls");
  auto member = std::find_if(members.begin(), members.end(),
                             [&](const PublishedControl& m) { return m.name == child.name; });
  if (member == members.end())
    throw FormDescriptionError(child.line,
                               "no member " + child.name + " in " + std::string(className));
  if (std::any_of(controls_.begin(), controls_.end(),
                  [&](const auto& c) { return c->Name == child.name; }))
    throw FormDescriptionError(child.line, "second control named " + child.name);
  // The kinds a form knows are those of its members.
  if (std::none_of(members.begin(), members.end(),
                   [&](const PublishedControl& m) { return m.kind == child.kind; }))
    throw FormDescriptionError(child.line, "unknown kind " + child.kind);
  if (member->kind != child.kind)
    throw FormDescriptionError(child.line, child.name + " is not a " + child.kind + " member");
  // create also points the derived class's member at the new control, which is why a second
  // control of the same name has to be refused before this.
  std::unique_ptr<TControl> control = member->create(*this);
  control->Name = child.name;
  for (const Property& p : child.properties)
    control->ApplyProperty(p, loading);
  controls_.push_back(std::move(control));
}

void TForm::KeepDesign() {
  if (design_)
    return;
  design_ = Design{DesignTimePPI, Client.Width, Client.Height, {}};
  for (const auto& c : controls_)
    design_->bounds.push_back(c->Bounds);
}

void TForm::ScaleTo(int ppi) {
  KeepDesign();
  Client.Width = ScaleToPPI(Client.Width, ppi, DesignTimePPI);
  Client.Height = ScaleToPPI(Client.Height, ppi, DesignTimePPI);
  for (auto& c : controls_)
    c->ScaleTo(ppi, DesignTimePPI);
  DesignTimePPI = ppi;
}

void TForm::Rescale(int ppi) {
  if (ppi == DesignTimePPI)
    return;
  KeepDesign();
  DesignTimePPI = design_->ppi;
  Client.Width = design_->width;
  Client.Height = design_->height;
  for (std::size_t i = 0; i < controls_.size(); ++i)
    controls_[i]->Bounds = design_->bounds[i];
  ScaleTo(ppi);
  if (handle_ == NoNative)
    return;
  Widgets().SetClientSize(handle_, Client.Width, Client.Height);
  NativeParent parent{Widgets(), handle_, Client.Width, Client.Height, controls_};
  for (auto& c : controls_)
    if (c->handle_ != NoNative)
      c->LayNative(parent);
}

void TForm::CreateNative(WidgetSet& widgets) {
  widgets_ = &widgets;
  bool tool = BorderStyle == TFormBorderStyle::bsToolWindow;
  handle_ = widgets.CreateWindow(WindowSpec{Caption, Client, tool});
  NativeParent parent{widgets, handle_, Client.Width, Client.Height, controls_};
  for (auto& c : controls_) {
    c->widgets_ = &widgets;
    c->handle_ = c->CreateNative(parent);
  }
  for (auto& c : controls_)
    c->TieNative();
}

void TForm::ForgetNative() {
  handle_ = NoNative;
  for (auto& c : controls_)
    c->handle_ = NoNative;
}

} // namespace ui
