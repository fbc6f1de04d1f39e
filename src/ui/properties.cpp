/*
 * Checks and converts the property values of a form description, and holds what a form needs while
 * it loads. The readers compare the parsed kind with the expected one and throw an error with the
 * property's line when they differ. FormLoading looks up handlers at once but stores references to
 * controls, which ResolveControlReferences settles when the controls exist.
 */
#include "ui/properties.h"

#include <limits>
#include <utility>

namespace ui {

namespace {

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

} // namespace

// The value is stored in 64 bits, so the range is tested before the cast narrows it.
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

// The reference points into p and is valid only as long as p is.
const std::string& Text(const Property& p) {
  ExpectKind(p, Kind::String);
  return p.value.text;
}

void ExpectIdentifier(const Property& p) {
  ExpectKind(p, Kind::Identifier);
}

// Never returns: known only chooses between a value that exists but is not supported and one that
// does not exist.
void RefuseValue(const Property& p, bool known) {
  if (known)
    throw FormDescriptionError(p.line, "value " + p.value.text + " of " + p.name +
                                           " is not supported by the widget sets");
  throw FormDescriptionError(p.line, "unknown value " + p.value.text + " of " + p.name);
}

void RefuseProperty(const Property& p, std::string_view kind) {
  throw FormDescriptionError(p.line, "unknown property " + p.name + " of " + std::string(kind));
}

FormLoading::FormLoading(std::vector<PublishedHandler> handlers, std::string_view className)
    : handlers_(std::move(handlers)), className_(className) {}

// The name must match exactly. The result refers to an element of handlers_, so it must not be
// used after this object is gone.
const PublishedHandler& FormLoading::HandlerNamed(const Property& p) const {
  ExpectIdentifier(p);
  for (const PublishedHandler& h : handlers_)
    if (h.name == p.value.text)
      return h;
  throw FormDescriptionError(p.line,
                             "no handler " + p.value.text + " in " + std::string(className_));
}

// Stores the address of p, not a copy: the description must stay in place until the references are
// resolved.
void FormLoading::ControlReference(const Property& p, std::function<void(TControl&)> set) {
  ExpectIdentifier(p);
  references_.push_back(Reference{&p, std::move(set)});
}

// Runs the stored setters in the order they were added. A null from named means that there is no
// such control, and the error gives the line of the property that asked for it.
void FormLoading::ResolveControlReferences(
    const std::function<TControl*(const std::string& name)>& named) const {
  for (const Reference& r : references_) {
    TControl* control = named(r.property->value.text);
    if (!control)
      throw FormDescriptionError(r.property->line, "no control " + r.property->value.text +
                                                       " for " + r.property->name);
    r.set(*control);
  }
}

} // namespace ui
