#pragma once

#include "ui/widgetset.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace ui::gtk {

// "&" marks a mnemonic in our button texts; GTK marks it with "_".
std::string GtkMnemonic(std::string_view text);

// Runs a modal dialog transient for parent; returns the index of the button chosen, nothing
// when the dialog was dismissed.
std::optional<std::size_t> RunDialog(GtkWindow* parent, const DialogSpec& spec);

} // namespace ui::gtk
