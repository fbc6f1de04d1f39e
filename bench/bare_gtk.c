// The toolkit's floor: a GTK3 window whose client area is machparam's at 120 pixels per inch.
// With --fields it also holds machparam's two labels and two entries in the same places, the
// floor of GTK's own text stack (fonts, shaping, entries) with none of machparam's code. With
// --lines as well, Enter in an entry writes a line of machparam's length with write(2): the
// floor of a storm of edits.

#include <gtk/gtk.h>

#include <string.h>
#include <unistd.h>

static void Put(GtkWidget* fixed, GtkWidget* widget, int left, int top) {
  gtk_fixed_put(GTK_FIXED(fixed), widget, left, top);
}

static void WriteLine(GtkEntry* entry, gpointer data) {
  (void)data;
  static const char line[] =
      "{\"PoleCount\":2,\"ComPort\":0,\"Speed\":0,\"Mode\":0,\"Frequency\":0}\n";
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  if (write(1, line, sizeof line - 1) < 0)
    gtk_main_quit();
}

static gboolean lines = FALSE;

static GtkWidget* Entry(const char* text) {
  GtkWidget* entry = gtk_entry_new();
  if (lines)
    g_signal_connect(entry, "activate", G_CALLBACK(WriteLine), NULL);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  return entry;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, 631, 766);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  lines = argc > 2 && strcmp(argv[2], "--lines") == 0;
  if (argc > 1 && strcmp(argv[1], "--fields") == 0) {
    Put(fixed, gtk_label_new("X1:"), 304, 607);
    Put(fixed, Entry("2"), 352, 606);
    Put(fixed, Entry("1"), 586, 607);
    Put(fixed, gtk_label_new("COM:"), 536, 609);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
