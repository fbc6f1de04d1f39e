#pragma once

// GTK's entry gives up its selection when it loses the primary selection to another program,
// so that typing afterwards inserts instead of replacing. Ours keeps it: which text is
// selected in a field is the field's own, while the field still offers its selection as the
// primary selection, as GTK's does.

#include <gtk/gtk.h>

namespace ui::gtk {

// An entry never taller than maxHeight, whatever its font asks for.
GtkWidget* NewEntry(int maxHeight);
void SetEntryMaxHeight(GtkWidget* entry, int maxHeight);

} // namespace ui::gtk
