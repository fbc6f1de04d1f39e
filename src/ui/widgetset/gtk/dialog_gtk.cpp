#include "ui/widgetset/gtk/dialog_gtk.h"

namespace ui::gtk {

std::string GtkMnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (c == '&') {
      out += '_';
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The window under a modal dialog refuses input (the dialog holds the grab) but keeps its look,
// as a disabled window does on Windows: its loss of the focus to the dialog does not reach
// GTK's window, which would give it the look of an inactive window.
gboolean KeepLook(GtkWidget*, GdkEventWindowState* event, gpointer) {
  return event->changed_mask == GDK_WINDOW_STATE_FOCUSED;
}

} // namespace

std::optional<std::size_t> RunDialog(GtkWindow* parent, const DialogSpec& spec) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  // Announced as an alert, so that a screen reader reads the text as soon as it opens.
  AtkObject* accessible = gtk_widget_get_accessible(dialog);
  atk_object_set_role(accessible, ATK_ROLE_ALERT);
  atk_object_set_name(accessible, spec.title.c_str());

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(row), 12);
  if (spec.icon == DialogIcon::Error)
    gtk_box_pack_start(GTK_BOX(row),
                       gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG), FALSE,
                       FALSE, 0);
  // A plain label: the text is never markup and never holds mnemonics. It shows what the
  // component layer chose of a long text, in the lines it broke it into; a screen reader reads
  // the whole text.
  GtkWidget* label = gtk_label_new(spec.shown.c_str());
  atk_object_set_name(gtk_widget_get_accessible(label), spec.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

  for (std::size_t i = 0; i < spec.buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), GtkMnemonic(spec.buttons[i]).c_str(),
                          static_cast<gint>(i));
  auto defaultResponse = static_cast<gint>(spec.defaultButton);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse));

  gulong keepLook = 0;
  if (parent) {
    keepLook = g_signal_connect(parent, "window-state-event", G_CALLBACK(KeepLook), nullptr);
  }
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (parent) {
    g_signal_handler_disconnect(parent, keepLook);
    // Inactive by now (another application took over meanwhile): it looks it again.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(parent));
    if (native && !(gdk_window_get_state(native) & GDK_WINDOW_STATE_FOCUSED))
      gtk_widget_set_state_flags(GTK_WIDGET(parent), GTK_STATE_FLAG_BACKDROP, FALSE);
  }
  // Escape and the close box answer with no button.
  if (response < 0 || static_cast<std::size_t>(response) >= spec.buttons.size())
    return std::nullopt;
  return static_cast<std::size_t>(response);
}

} // namespace ui::gtk
