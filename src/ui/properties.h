#pragma once

// Reading a form description's properties into the objects they describe: the value
// checks every kind shares, the tables of setters, and what a control's properties may ask of
// the form being loaded (its handlers, the other controls).

#include "ui/form_description.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

class TControl;
class TObject;

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Key is the typed character; setting it to 0 discards the keystroke.
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;

// A handler a form class publishes by name.
struct PublishedHandler {
  std::string_view name;
  std::variant<TNotifyEvent, TKeyPressEvent> handler;
};

// What a control's properties may ask of the form being loaded.
class FormLoading {
public:
  FormLoading(std::vector<PublishedHandler> handlers, std::string_view className);

  // The published handler the property names; refused when there is none or it does not fit.
  template <class Event> Event Handler(const Property& p) const {
    const auto* h = std::get_if<Event>(&HandlerNamed(p).handler);
    if (!h)
      throw FormDescriptionError(p.line, p.value.text + " does not fit " + p.name);
    return *h;
  }

  // A property naming another control: a control may name one described after it, so the
  // names are resolved once all exist.
  void ControlReference(const Property& p, std::function<void(TControl&)> set);
  // named: the form's control of that name, or nullptr.
  void
  ResolveControlReferences(const std::function<TControl*(const std::string& name)>& named) const;

private:
  const PublishedHandler& HandlerNamed(const Property& p) const;

  struct Reference {
    const Property* property;
    std::function<void(TControl&)> set;
  };
  std::vector<PublishedHandler> handlers_;
  std::string_view className_;
  std::vector<Reference> references_;
};

int Int(const Property& p);
bool Bool(const Property& p);
const std::string& Text(const Property& p);
void ExpectIdentifier(const Property& p);

// The values a property of enumerated kind accepts; a name mapped to nothing is known but
// refused, since the widget sets do not honour it.
template <class Enum> using NamedValues = std::map<std::string, std::optional<Enum>, std::less<>>;

[[noreturn]] void RefuseValue(const Property& p, bool known);

template <class Enum> Enum Named(const Property& p, const NamedValues<Enum>& names) {
  ExpectIdentifier(p);
  auto it = names.find(p.value.text);
  if (it == names.end() || !it->second)
    RefuseValue(p, it != names.end());
  return *it->second;
}

template <class Target>
using Setters =
    std::map<std::string, std::function<void(Target&, const Property&, FormLoading&)>, std::less<>>;

[[noreturn]] void RefuseProperty(const Property& p, std::string_view kind);

// Applies a property through a table of setters; unknown names are refused.
template <class Target>
void Apply(Target& target, const Property& p, const Setters<Target>& setters, std::string_view kind,
           FormLoading& loading) {
  auto it = setters.find(p.name);
  if (it == setters.end())
    RefuseProperty(p, kind);
  it->second(target, p, loading);
}

} // namespace ui
