#include "platform/gtk/dialog_gtk.h"

#include "platform/gtk/frame_gtk.h"
#include "platform/gtk/keys_gtk.h"
#include "platform/gtk/outside_gtk.h"
#include "platform/gtk/shortcut_gtk.h"
#include "ui/dialog_text.h"

#include <algorithm>
#include <optional>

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

// The buttons' mnemonics go by the key's place, as the window's Ctrl+A does: on a layout without
// Latin letters (ru, gr alone) Alt and the key at O's place answer "&OK", which GTK, matching the
// Cyrillic or Greek letter typed, would not. Where the key types the Latin letter GTK's own
// mnemonics answer it.
gboolean MnemonicByPlace(GtkWidget* dialog, GdkEventKey* event, gpointer letters) {
  auto modifiers = static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  if ((event->state & modifiers) != static_cast<guint>(GDK_MOD1_MASK) ||
      ShortcutLetter(gdk_keyval_to_unicode(event->keyval), {}, 0))
    return FALSE;
  char letter = LetterOfKey(event->keyval, event->hardware_keycode);
  const auto& mnemonics = *static_cast<const std::string*>(letters);
  std::size_t button = letter ? mnemonics.find(letter) : std::string::npos;
  if (button == std::string::npos)
    return FALSE;
  gtk_dialog_response(GTK_DIALOG(dialog), static_cast<gint>(button));
  return TRUE;
}

// Ends the dialog's run with no answer.
void EndDestroyed(GtkWidget* dialog, gpointer destroyed) {
  *static_cast<bool*>(destroyed) = true;
  gtk_widget_destroy(dialog);
}

// The frame around a mapped window, as its window manager says it (patient: waited for while
// it has not said it yet), else as measured once it is a frame: under kwin, the window a
// dialog is mapped into is 1x1 until the window manager has taken it on.
std::optional<Frame> FrameOf(GtkWindow* window, bool patient = false) {
  GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!native)
    return std::nullopt;
  if (std::optional<Frame> said = FrameSaid(GTK_WIDGET(window), patient))
    return said;
  GdkRectangle outer;
  gdk_window_get_frame_extents(native, &outer);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(native, &x, &y);
  int width = gdk_window_get_width(native);
  int height = gdk_window_get_height(native);
  Frame frame{x - outer.x, y - outer.y, outer.x + outer.width - x - width,
              outer.y + outer.height - y - height};
  if (outer.width <= 1 || outer.height <= 1 || frame.left < 0 || frame.top < 0 || frame.right < 0 ||
      frame.bottom < 0)
    return std::nullopt;
  return frame;
}

// The parent's place and size with its frame.
GdkRectangle OuterOf(GtkWindow* parent) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(parent));
  Frame frame = FrameOf(parent).value_or(Frame{});
  int x = 0;
  int y = 0;
  gdk_window_get_origin(native, &x, &y);
  return {x - frame.left, y - frame.top, gdk_window_get_width(native) + frame.left + frame.right,
          gdk_window_get_height(native) + frame.top + frame.bottom};
}

// The work area of the screen the dialog opens on: that of its parent, else the primary one.
GdkRectangle WorkArea(GtkWidget* dialog, GtkWindow* parent) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkWindow* native = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native)
                               : gdk_display_get_primary_monitor(display);
  if (!monitor)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor)
    gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Where a dialog goes: centred on its parent's frame (else on the work area) as far as the work
// area lets it, with the frame it is taken to get.
struct Placement {
  GdkRectangle area;
  std::optional<GdkRectangle> owner;
  Frame frame;
};

void Place(GtkWidget* dialog, const Placement& placement, int clientWidth, int clientHeight) {
  const GdkRectangle& area = placement.area;
  int width = clientWidth + placement.frame.left + placement.frame.right;
  int height = clientHeight + placement.frame.top + placement.frame.bottom;
  int x = area.x + (area.width - width) / 2;
  int y = area.y + (area.height - height) / 2;
  if (const auto& owner = placement.owner) {
    x = owner->x + (owner->width - width) / 2;
    y = owner->y + (owner->height - height) / 2;
  }
  x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - width));
  y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - height));
  // Under a window manager the position is that of the frame.
  gtk_window_move(GTK_WINDOW(dialog), x, y);
}

// A window manager's answer to what frame it will draw can differ from the frame it draws
// (openbox counts a grip that a dialog of fixed size does not get): mapped, the dialog is
// placed again with its real frame, once the window manager has said what it is; one that
// does not say is taken to draw its parent's.
gboolean PlaceAgainWithItsFrame(GtkWidget* dialog, GdkEvent*, gpointer) {
  auto* placement =
      static_cast<Placement*>(g_object_get_data(G_OBJECT(dialog), "machparam-placement"));
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  Frame frame =
      FrameOf(GTK_WINDOW(dialog), true).value_or(FrameOf(parent).value_or(placement->frame));
  if (frame != placement->frame) {
    placement->frame = frame;
    GdkWindow* native = gtk_widget_get_window(dialog);
    Place(dialog, *placement, gdk_window_get_width(native), gdk_window_get_height(native));
  }
  return FALSE;
}

// A dialog stays within the work area, so that its buttons can always be reached: a text
// too large for it scrolls, and it is placed on its parent. The dialog's frame is the one its
// window manager says it will draw; one that does not say is taken to draw its parent's.
void FitIntoWorkArea(GtkWidget* dialog, GtkWindow* parent, GtkWidget* row, GtkWidget* label) {
  GdkRectangle area = WorkArea(dialog, parent);
  if (area.width <= 0 || area.height <= 0)
    return;
  gtk_widget_realize(dialog);
  Frame frame = FrameToBe(dialog).value_or(FrameOf(parent).value_or(Frame{}));
  int roomWidth = area.width - frame.left - frame.right;
  int roomHeight = area.height - frame.top - frame.bottom;
  GtkRequisition natural;
  gtk_widget_get_preferred_size(dialog, nullptr, &natural);
  if (natural.width > roomWidth || natural.height > roomHeight) {
    GtkRequisition text;
    gtk_widget_get_preferred_size(label, nullptr, &text);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    g_object_ref(label);
    gtk_container_remove(GTK_CONTAINER(row), label);
    gtk_container_add(GTK_CONTAINER(scrolled), label);
    g_object_unref(label);
    gtk_box_pack_start(GTK_BOX(row), scrolled, TRUE, TRUE, 0);
    // The scroll bars take room of their own: what is left for the text is measured again.
    gtk_widget_show_all(row);
    GtkRequisition withBars;
    gtk_widget_get_preferred_size(dialog, nullptr, &withBars);
    int excessWidth = std::max(0, withBars.width - roomWidth);
    int excessHeight = std::max(0, withBars.height - roomHeight);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scrolled),
                                              std::max(1, text.width - excessWidth));
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled),
                                               std::max(1, text.height - excessHeight));
    gtk_widget_get_preferred_size(dialog, nullptr, &natural);
  }
  auto* placement = new Placement{area, std::nullopt, frame};
  if (parent && gtk_widget_get_window(GTK_WIDGET(parent)))
    placement->owner = OuterOf(parent);
  g_object_set_data_full(G_OBJECT(dialog), "machparam-placement", placement,
                         [](gpointer data) { delete static_cast<Placement*>(data); });
  g_signal_connect(dialog, "map-event", G_CALLBACK(PlaceAgainWithItsFrame), nullptr);
  Place(dialog, *placement, natural.width, natural.height);
}

} // namespace

std::optional<std::size_t> RunDialog(GtkWindow* parent, const DialogSpec& spec) {
  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The application keeps its single task bar entry: a dialog with a window of its own goes
  // with that window's entry, as task bars that list every window would give it one of its own.
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), parent != nullptr);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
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

  // Each button's mnemonic letter, at its index (a space for none).
  std::string mnemonics;
  for (std::size_t i = 0; i < spec.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), GtkMnemonic(spec.buttons[i]).c_str(),
                          static_cast<gint>(i));
    char letter = MnemonicLetter(spec.buttons[i]);
    mnemonics += letter ? letter : ' ';
  }
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(MnemonicByPlace), &mnemonics);
  auto defaultResponse = static_cast<gint>(spec.defaultButton);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResponse);
  gtk_widget_show_all(row);
  FitIntoWorkArea(dialog, parent, row, label);
  // Another program may destroy the dialog as soon as it is shown: that counts as dismissed.
  bool destroyed = false;
  WatchOutsideDestroy(dialog, EndDestroyed, &destroyed);
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResponse));

  // The window it belongs to may go the same way meanwhile, or be destroyed by GTK.
  GtkWindow* owner = parent;
  gulong keepLook = 0;
  if (owner) {
    g_object_add_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&owner));
    keepLook = g_signal_connect(owner, "window-state-event", G_CALLBACK(KeepLook), nullptr);
  }
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  if (!destroyed) {
    UnwatchOutsideDestroy(dialog);
    gtk_widget_destroy(dialog);
  }
  if (owner) {
    g_object_remove_weak_pointer(G_OBJECT(owner), reinterpret_cast<gpointer*>(&owner));
    g_signal_handler_disconnect(owner, keepLook);
    // Inactive by now (another application took over meanwhile): it looks it again.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(owner));
    if (native && !(gdk_window_get_state(native) & GDK_WINDOW_STATE_FOCUSED))
      gtk_widget_set_state_flags(GTK_WIDGET(owner), GTK_STATE_FLAG_BACKDROP, FALSE);
  }
  // Escape, the close box and a dialog destroyed from outside answer with no button.
  if (response < 0 || static_cast<std::size_t>(response) >= spec.buttons.size())
    return std::nullopt;
  return static_cast<std::size_t>(response);
}

} // namespace ui::gtk
