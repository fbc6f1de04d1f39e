// The GTK3 widget set: native windows, fields, labels and dialogs, raw events reported upward.

#include "platform/gtk/backends_gtk.h"
#include "platform/gtk/bus_gtk.h"
#include "platform/gtk/dialog_gtk.h"
#include "platform/gtk/display_gtk.h"
#include "platform/gtk/entry_gtk.h"
#include "platform/gtk/event_queue_gtk.h"
#include "platform/gtk/icon_gtk.h"
#include "platform/gtk/keys_gtk.h"
#include "platform/gtk/label_gtk.h"
#include "platform/gtk/outside_gtk.h"
#include "ui/callback_boundary.h"
#include "ui/reports.h"
#include "ui/widgetset.h"

#include <gtk/gtk.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ui::gtk {

namespace {

// Keeps entries as compact as the layout's field heights expect.
constexpr const char* kStyle = "entry.machparam { min-height: 0; padding: 1px 3px; }";
// Marks a field's input method context that has committed since the mark was cleared.
constexpr const char* kCommitted = "machparam-committed";

struct Native {
  GtkWidget* widget = nullptr;
  NativeId window = NoNative;
  GtkWidget* fixed = nullptr; // windows only: the client area
  GtkIMContext* im = nullptr; // fields only: the input method whose commits are typed
};

class GtkWidgetSet final : public WidgetSet {
public:
  std::string ExecutablePath() override {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
  }

  void Initialize(WidgetSetEvents& events, const std::string& title, const Icon& icon) override {
    events_ = &events;
    title_ = title;
    TakeToolkitMessages(title);
    g_set_prgname(title.c_str());
    g_set_application_name(title.c_str());
    // X11 first, through XWayland on a Wayland desktop: only there can the window be placed
    // and be a tool window. Wayland alone still serves the rest.
    gdk_set_allowed_backends(AllowedBackends);
    if (!gtk_init_check(nullptr, nullptr))
      throw std::runtime_error(NoDisplayMessage());
    // Task bars that group windows by their class show the class: the title as well, in place
    // of the capitalised form GDK set while it started.
    gdk_set_program_class(title.c_str());
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // Whether entering a field selects its text is the component layer's rule alone.
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);
    SetIcon(icon);
    ppi_ = TextPPI();
    g_signal_connect(gdk_screen_get_default(), "notify::resolution", G_CALLBACK(OnResolution),
                     this);
    EndWhenDisplayLost();
    KeepRunningWithoutBus(title);
  }

  int ScreenPPI() override { return ppi_; }

  NativeId CreateWindow(const WindowSpec& spec) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window);
    // The window sets no right-to-left mode: in every locale its layout stays unmirrored.
    gtk_widget_set_direction(window, GTK_TEXT_DIR_LTR);
    gtk_window_set_title(w, spec.caption.c_str());
    // The caption may be empty; the task bar entry and assistive technology name the window by
    // the application title.
    g_signal_connect(window, "realize", G_CALLBACK(OnWindowRealize), this);
    g_signal_connect(window, "map-event", G_CALLBACK(OnWindowMapped), this);
    atk_object_set_name(gtk_widget_get_accessible(window), title_.c_str());
    gtk_window_set_resizable(w, FALSE);
    // A tool window stays a normal window to the window manager, which would otherwise take
    // it for another application's palette (no task bar entry, no focus at map or after a
    // dialog); only its frame is that of a tool window.
    if (spec.toolWindow)
      g_signal_connect(window, "realize", G_CALLBACK(OnToolWindowRealize), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), this);
    // Static gravity makes the position that of the client area, not of the frame.
    gtk_window_set_gravity(w, GDK_GRAVITY_STATIC);
    gtk_window_move(w, spec.client.Left, spec.client.Top);
    // A position set as the user's: window managers that place a window where they choose
    // unless its user chose otherwise (fvwm3, awesome) keep this one too. Not where the window
    // would stand past the work area's edge: there the window manager may move it in, which it
    // does not do for a user's position.
    if (FitsWorkArea(spec.client)) {
      GdkGeometry unused{};
      gtk_window_set_geometry_hints(w, nullptr, &unused, GDK_HINT_USER_POS);
    }
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_direction(fixed, GTK_TEXT_DIR_LTR);
    gtk_widget_set_size_request(fixed, spec.client.Width, spec.client.Height);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    NativeId id = Add(Native{window, NoNative, fixed});
    natives_[id].window = id;
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect_after(window, "set-focus", G_CALLBACK(OnSetFocus), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(OnActive), this);
    WatchOutsideDestroy(window, OnDestroyedFromOutside, this);
    GiveBackEventQueue(gtk_widget_get_display(window));
    return id;
  }

  NativeId CreateEdit(NativeId window, const EditSpec& spec) override {
    GtkWidget* entry = NewEntry(spec.maxHeight);
    gtk_entry_set_text(GTK_ENTRY(entry), spec.text.c_str());
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    if (spec.numbersOnly)
      gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
    // The platform's single-line edit offers no emoji chooser and takes no drops; its text
    // is left-aligned whatever the locale's direction.
    gtk_entry_set_input_hints(GTK_ENTRY(entry), GTK_INPUT_HINT_NO_EMOJI);
    gtk_drag_dest_unset(entry);
    gtk_widget_set_direction(entry, GTK_TEXT_DIR_LTR);
    gtk_style_context_add_class(gtk_widget_get_style_context(entry), "machparam");
    gtk_widget_set_size_request(entry, spec.bounds.Width, -1);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(entry, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(entry, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(entry, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    // The entry's own input method would insert what it composes without the key-press
    // event; this one sees every key first, and its commits are typed one character at a
    // time. It takes the focus after the entry's, so that it is the one an input method
    // server talks to.
    GtkIMContext* im = gtk_im_multicontext_new();
    g_object_set_data(G_OBJECT(im), "machparam-entry", entry);
    g_signal_connect(im, "commit", G_CALLBACK(OnCommit), this);
    g_signal_connect(entry, "realize", G_CALLBACK(OnEntryRealize), im);
    g_signal_connect(entry, "unrealize", G_CALLBACK(OnEntryUnrealize), im);
    g_signal_connect_after(entry, "focus-in-event", G_CALLBACK(OnEntryFocusIn), im);
    g_signal_connect_after(entry, "focus-out-event", G_CALLBACK(OnEntryFocusOut), im);
    NativeId id = Place(window, entry, entry, spec.bounds);
    natives_[id].im = im;
    return id;
  }

  NativeId CreateLabel(NativeId window, const LabelSpec& spec) override {
    std::optional<std::uint32_t> color;
    if (spec.ownFont)
      color = spec.font.color;
    GtkWidget* label = NewClippedLabel(spec.caption.c_str(), spec.room, spec.bounds.Height, color,
                                       spec.ownFont && spec.font.variablePitch ? "Sans" : nullptr);
    gtk_widget_set_direction(label, GTK_TEXT_DIR_LTR);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_widget_set_size_request(label, spec.bounds.Width, spec.bounds.Height);
    // Draft quality keeps the desktop's antialiasing, as Windows keeps font smoothing for the
    // TrueType faces it draws in draft quality; what else it allows, scaled bitmap faces, every
    // face here is already.
    return Place(window, label, label, spec.bounds);
  }

  void SetLabelFor(NativeId label, NativeId control) override {
    GtkWidget* labelWidget = natives_.at(label).widget;
    GtkWidget* target = natives_.at(control).widget;
    // The mnemonic tie gives both sides their ATK relation (label-for, labelled-by); the name
    // is set as well, since GTK does not derive an entry's accessible name from its label.
    gtk_label_set_mnemonic_widget(GTK_LABEL(labelWidget), target);
    atk_object_set_name(gtk_widget_get_accessible(target),
                        gtk_label_get_text(GTK_LABEL(labelWidget)));
  }

  void DestroyWindow(NativeId window) override {
    GtkWidget* widget = natives_.at(window).widget;
    UnwatchOutsideDestroy(widget);
    Forget(window);
    gtk_widget_destroy(widget);
  }

  void ShowWindow(NativeId window) override { gtk_widget_show_all(natives_.at(window).widget); }

  void SetClientSize(NativeId window, int width, int height) override {
    gtk_widget_set_size_request(natives_.at(window).fixed, width, height);
  }

  void SetBounds(NativeId control, const Rect& bounds, int room) override {
    const Native& native = natives_.at(control);
    gtk_fixed_move(GTK_FIXED(natives_.at(native.window).fixed), native.widget, bounds.Left,
                   bounds.Top);
    if (GTK_IS_ENTRY(native.widget)) {
      SetEntryMaxHeight(native.widget, room);
      gtk_widget_set_size_request(native.widget, bounds.Width, -1);
    } else {
      SetClippedLabelRoom(native.widget, room, bounds.Height);
      gtk_widget_set_size_request(native.widget, bounds.Width, bounds.Height);
    }
  }

  std::string GetText(NativeId control) override {
    return gtk_entry_get_text(GTK_ENTRY(natives_.at(control).widget));
  }

  void SetText(NativeId control, const std::string& text) override {
    GtkWidget* entry = natives_.at(control).widget;
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    gtk_editable_set_position(GTK_EDITABLE(entry), 0);
  }

  void SelectAll(NativeId control) override {
    gtk_editable_select_region(GTK_EDITABLE(natives_.at(control).widget), 0, -1);
  }

  void Focus(NativeId control) override { gtk_widget_grab_focus(natives_.at(control).widget); }

  std::optional<std::size_t> ShowModal(const DialogSpec& spec) override {
    auto owner = natives_.find(spec.owner);
    return RunDialog(owner == natives_.end() ? nullptr : GTK_WINDOW(owner->second.widget), spec);
  }

  void RunLoop() override { gtk_main(); }

  void QuitLoop() override {
    if (gtk_main_level() > 0)
      gtk_main_quit();
  }

private:
  // Drops the window and its controls, and every connection to them, before GTK destroys them:
  // focus-out and unrealize come during the destruction.
  void Forget(NativeId window) {
    for (auto it = natives_.begin(); it != natives_.end();) {
      if (it->second.window == window) {
        g_signal_handlers_disconnect_by_data(it->second.widget, this);
        if (GtkIMContext* im = it->second.im) {
          g_signal_handlers_disconnect_by_data(it->second.widget, im);
          g_signal_handlers_disconnect_by_data(im, this);
          gtk_im_context_set_client_window(im, nullptr);
          g_object_unref(im);
        }
        it = natives_.erase(it);
      } else {
        ++it;
      }
    }
  }

  NativeId Add(Native native) {
    NativeId id = nextId_++;
    natives_[id] = native;
    g_object_set_data(G_OBJECT(native.widget), "machparam-id", GINT_TO_POINTER(id + 1));
    return id;
  }

  // Puts placed (the control itself or what holds it) into the window's client area.
  NativeId Place(NativeId window, GtkWidget* placed, GtkWidget* widget, const Rect& bounds) {
    gtk_fixed_put(GTK_FIXED(natives_.at(window).fixed), placed, bounds.Left, bounds.Top);
    return Add(Native{widget, window, nullptr});
  }

  // The density text is drawn at: the desktop's (Xft/DPI) times GDK_DPI_SCALE, as GDK gives it
  // to Pango.
  static int TextPPI() {
    double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    return resolution > 0 ? static_cast<int>(std::lround(resolution)) : 96;
  }

  static bool FitsWorkArea(const Rect& client) {
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_point(gdk_display_get_default(), client.Left, client.Top);
    if (!monitor)
      return false;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return client.Left >= area.x && client.Top >= area.y &&
           client.Left + client.Width <= area.x + area.width &&
           client.Top + client.Height <= area.y + area.height;
  }

  // Names each display that was tried, and why it could not be opened where that is known;
  // libwayland's default socket is wayland-0.
  static std::string NoDisplayMessage() {
    const char* gdkBackend = std::getenv("GDK_BACKEND");
    std::vector<std::string> tried = TriedBackends(gdkBackend);
    if (tried.empty())
      return std::string("cannot open display: GDK_BACKEND=") + gdkBackend +
             " names no backend of this program (x11, wayland)";
    std::string text = "cannot open display: ";
    for (const std::string& backend : tried) {
      if (&backend != &tried.front())
        text += ", ";
      if (backend == "x11") {
        const char* x11 = std::getenv("DISPLAY");
        text += "X11 ";
        if (!x11 || !*x11)
          text += "(DISPLAY is not set)";
        else if (XServerListens(x11))
          text += std::string(x11) + " (the server refused the connection)";
        else
          text += x11;
      } else {
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        text += "Wayland ";
        text += wayland && *wayland ? wayland : "wayland-0 (WAYLAND_DISPLAY is not set)";
      }
    }
    return text;
  }

  static NativeId IdOf(GtkWidget* widget) {
    if (!widget)
      return NoNative;
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "machparam-id")) - 1;
  }

  // Every top-level window, the dialogs' too, carries the icon as task bars and window
  // switchers read it today: the stored image, decoded once, set as the window's _NET_WM_ICON.
  // No old-style icon pixmap is made. Wayland has no such property. An icon that cannot be
  // read costs the windows their icon, not the program its start.
  void SetIcon(const Icon& icon) {
    if (icon.image.empty())
      return;
    iconProperty_ = IconProperty(icon.image);
    if (iconProperty_.empty()) {
      ReportWarning(title_, "the application icon is not a readable image; the windows go "
                            "without it");
      return;
    }
    GType x11 = g_type_from_name("GdkX11Display");
    if (x11 && G_TYPE_CHECK_INSTANCE_TYPE(gdk_display_get_default(), x11))
      g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, OnRealize, this,
                                 nullptr);
  }

  // Runs after GTK's own realize, which has cleared the icon of a window that has none.
  static gboolean OnRealize(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (GTK_IS_WINDOW(object) &&
        gtk_window_get_window_type(GTK_WINDOW(object)) == GTK_WINDOW_TOPLEVEL) {
      const std::vector<unsigned long>& property = static_cast<GtkWidgetSet*>(data)->iconProperty_;
      gdk_property_change(
          gtk_widget_get_window(GTK_WIDGET(object)), gdk_atom_intern_static_string("_NET_WM_ICON"),
          gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
          reinterpret_cast<const guchar*>(property.data()), static_cast<gint>(property.size()));
    }
    return TRUE;
  }

  // Every signal handler runs its body through this: GTK's frames are C, no exception may
  // unwind through them.
  template <class Body> static auto Guard(gpointer data, Body&& body) {
    return AtCallbackBoundary(static_cast<GtkWidgetSet*>(data)->title_, std::forward<Body>(body));
  }

  // Xft/DPI changed while the program runs: GDK has set the screen's resolution from it.
  static void OnResolution(GdkScreen*, GParamSpec*, gpointer data) {
    Guard(data, [&] {
      auto* self = static_cast<GtkWidgetSet*>(data);
      int ppi = TextPPI();
      if (ppi != std::exchange(self->ppi_, ppi))
        self->events_->DensityChanged(ppi);
    });
  }

  // After GTK's own realize, which has named the icon after the caption.
  static void OnWindowRealize(GtkWidget* window, gpointer self) {
    Guard(self, [&] {
      gdk_window_set_icon_name(gtk_widget_get_window(window),
                               static_cast<GtkWidgetSet*>(self)->title_.c_str());
    });
  }

  // Task bars name a window by _NET_WM_VISIBLE_NAME first, else by its caption. The window
  // manager sets the visible name while it takes the window on, from the empty caption (openbox
  // to "Unnamed Window"); once the window is mapped it becomes the application title, which the
  // caption bar does not show. The property is the window manager's to write, but no other
  // names the button: without it tint2 shows "Untitled".
  static gboolean OnWindowMapped(GtkWidget* window, GdkEvent*, gpointer self) {
    return Guard(self, [&]() -> gboolean {
      GdkWindow* gdkWindow = gtk_widget_get_window(window);
      GType x11 = g_type_from_name("GdkX11Window");
      if (!x11 || !G_TYPE_CHECK_INSTANCE_TYPE(gdkWindow, x11))
        return FALSE;
      const std::string& title = static_cast<GtkWidgetSet*>(self)->title_;
      gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_WM_VISIBLE_NAME"),
                          gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                          reinterpret_cast<const guchar*>(title.data()),
                          static_cast<gint>(title.size()));
      return FALSE;
    });
  }

  static void OnToolWindowRealize(GtkWidget* window, gpointer self) {
    Guard(self, [&] {
      GdkWindow* gdkWindow = gtk_widget_get_window(window);
      gdk_window_set_decorations(
          gdkWindow, GdkWMDecoration(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
      gdk_window_set_functions(gdkWindow, GdkWMFunction(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    });
  }

  // The window keeps its size: a window manager that makes it fullscreen or maximised all the
  // same (xfwm4 and kwin offer it for a window of fixed size, fluxbox ignores the size hints)
  // is asked at once to undo it.
  static gboolean OnWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer) {
    auto grown = static_cast<unsigned>(event->changed_mask & event->new_window_state);
    if (grown & GDK_WINDOW_STATE_FULLSCREEN)
      gtk_window_unfullscreen(GTK_WINDOW(window));
    if (grown & GDK_WINDOW_STATE_MAXIMIZED)
      gtk_window_unmaximize(GTK_WINDOW(window));
    return FALSE;
  }

  static gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer self) {
    return Guard(self, [&]() -> gboolean {
      static_cast<GtkWidgetSet*>(self)->events_->CloseRequested(IdOf(window));
      return TRUE;
    });
  }

  // Another program destroyed the window's X window: the window goes as DestroyWindow would
  // make it go, and the component layer learns that it is gone.
  static void OnDestroyedFromOutside(GtkWidget* window, gpointer data) {
    Guard(data, [&] {
      auto* self = static_cast<GtkWidgetSet*>(data);
      NativeId id = IdOf(window);
      self->Forget(id);
      gtk_widget_destroy(window);
      self->events_->WindowDestroyed(id);
    });
  }

  // A click moves the focus from inside the entry's click gesture. A modal dialog opened
  // there (by an editing-done handler) cancels that gesture and frees the event it is still
  // reading, so focus moves are reported once the event that caused them is done.
  static void OnSetFocus(GtkWindow* window, GtkWidget* widget, gpointer data) {
    Guard(data, [&] {
      auto* self = static_cast<GtkWidgetSet*>(data);
      self->focusMoves_.push_back({IdOf(GTK_WIDGET(window)), IdOf(widget)});
      if (self->focusMoves_.size() == 1)
        g_idle_add_full(G_PRIORITY_HIGH, ReportFocusMoves, self, nullptr);
    });
  }

  static gboolean ReportFocusMoves(gpointer data) {
    return Guard(data, [&]() -> gboolean {
      auto* self = static_cast<GtkWidgetSet*>(data);
      std::vector<FocusMove> moves;
      moves.swap(self->focusMoves_);
      for (const FocusMove& move : moves)
        if (self->natives_.count(move.window))
          self->events_->FocusMoved(move.window, move.to);
      return G_SOURCE_REMOVE;
    });
  }

  static void OnActive(GtkWindow* window, GParamSpec*, gpointer self) {
    Guard(self, [&] {
      static_cast<GtkWidgetSet*>(self)->events_->ActiveChanged(IdOf(GTK_WIDGET(window)),
                                                               gtk_window_is_active(window));
    });
  }

  // A key reaches the entry's own handling only where the platform's edit has the same key;
  // every character is typed here, once the key-press event has let it through.
  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    return Guard(data, [&]() -> gboolean {
      auto* self = static_cast<GtkWidgetSet*>(data);
      NativeId id = IdOf(widget);
      TranslatedKey key = TranslateKey(event->keyval, event->state, event->hardware_keycode);
      if (self->events_->KeyDown(id, key.event))
        return TRUE;
      if (!self->natives_.count(id))
        return TRUE;
      // Dead keys, compose sequences and plain characters alike come out as commits.
      if (gtk_im_context_filter_keypress(self->natives_.at(id).im, event))
        return TRUE;
      if (key.character) {
        if (!self->events_->Char(id, *key.character))
          return TRUE;
        if (*key.character >= U' ') {
          Type(widget, *key.character);
          return TRUE;
        }
      }
      switch (key.edit) {
      case EditKey::Native:
        return FALSE;
      case EditKey::DeleteToLineEnd:
        g_signal_emit_by_name(widget, "delete-from-cursor", GTK_DELETE_PARAGRAPH_ENDS, 1);
        return TRUE;
      case EditKey::None:
        return TRUE;
      }
      return TRUE;
    });
  }

  static gboolean OnKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    return Guard(data, [&]() -> gboolean {
      auto* self = static_cast<GtkWidgetSet*>(data);
      NativeId id = IdOf(widget);
      self->events_->KeyUp(
          id, TranslateKey(event->keyval, event->state, event->hardware_keycode).event);
      auto it = self->natives_.find(id);
      return it != self->natives_.end() && gtk_im_context_filter_keypress(it->second.im, event);
    });
  }

  static void OnCommit(GtkIMContext* im, const gchar* text, gpointer data) {
    g_object_set_data(G_OBJECT(im), kCommitted, GINT_TO_POINTER(1));
    Guard(data, [&] {
      auto* self = static_cast<GtkWidgetSet*>(data);
      auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(im), "machparam-entry"));
      NativeId id = IdOf(entry);
      for (const gchar* c = text; *c && self->natives_.count(id); c = g_utf8_next_char(c)) {
        char32_t character = g_utf8_get_char(c);
        if (self->events_->Char(id, character))
          Type(entry, character);
      }
    });
  }

  // Types one character as the entry would: in place of the selection, at the caret.
  static void Type(GtkWidget* entry, char32_t character) {
    // The signal that carries the text copies it as a string: it must end with a zero.
    gchar utf8[7] = {};
    gint length = g_unichar_to_utf8(character, utf8);
    GtkEditable* editable = GTK_EDITABLE(entry);
    gtk_editable_delete_selection(editable);
    gint position = gtk_editable_get_position(editable);
    gtk_editable_insert_text(editable, utf8, length, &position);
    gtk_editable_set_position(editable, position);
  }

  // These four call nothing but GTK, which throws nothing, and our own commit handler, which
  // guards itself: they need no guard.
  static void OnEntryRealize(GtkWidget* entry, gpointer im) {
    gtk_im_context_set_client_window(GTK_IM_CONTEXT(im), gtk_widget_get_window(entry));
  }

  static void OnEntryUnrealize(GtkWidget*, gpointer im) {
    gtk_im_context_set_client_window(GTK_IM_CONTEXT(im), nullptr);
  }

  static gboolean OnEntryFocusIn(GtkWidget* entry, GdkEvent*, gpointer im) {
    // An input method's candidate window opens at the field.
    GtkAllocation field;
    gtk_widget_get_allocation(entry, &field);
    GdkRectangle place{field.x, field.y, 1, field.height};
    gtk_im_context_set_cursor_location(GTK_IM_CONTEXT(im), &place);
    gtk_im_context_focus_in(GTK_IM_CONTEXT(im));
    return FALSE;
  }

  // A composition belongs to the field it was typed in: one still pending when the field loses
  // the focus is completed into it, before its editing-done (which waits for the event to be
  // done). An engine that commits on focus out does so inside focus_out; for one that would
  // drop it, what it showed is committed here.
  static gboolean OnEntryFocusOut(GtkWidget*, GdkEvent*, gpointer im) {
    GtkIMContext* context = GTK_IM_CONTEXT(im);
    gchar* preedit = nullptr;
    gtk_im_context_get_preedit_string(context, &preedit, nullptr, nullptr);
    g_object_set_data(G_OBJECT(im), kCommitted, nullptr);
    gtk_im_context_focus_out(context);
    if (preedit && *preedit && !g_object_get_data(G_OBJECT(im), kCommitted))
      g_signal_emit_by_name(context, "commit", preedit);
    g_free(preedit);
    return FALSE;
  }

  static std::optional<MouseButton> ButtonOf(const GdkEventButton* event) {
    switch (event->button) {
    case GDK_BUTTON_PRIMARY:
      return MouseButton::Left;
    case GDK_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case GDK_BUTTON_SECONDARY:
      return MouseButton::Right;
    default:
      return std::nullopt;
    }
  }

  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    return Guard(self, [&]() -> gboolean {
      // Every press comes as GDK_BUTTON_PRESS, a quick second or third one too; the double
      // and triple presses GTK adds after it are the entry's word and line selection.
      if (auto button = ButtonOf(event); button && event->type == GDK_BUTTON_PRESS) {
        // A press that enters a field is no drag of a selection the field kept from before:
        // GTK would place the caret at the release, after the whole text has been selected.
        if (GTK_IS_ENTRY(widget) && !gtk_widget_has_focus(widget)) {
          gint caret = gtk_editable_get_position(GTK_EDITABLE(widget));
          gtk_editable_select_region(GTK_EDITABLE(widget), caret, caret);
        }
        static_cast<GtkWidgetSet*>(self)->events_->ButtonDown(IdOf(widget), *button);
      }
      return FALSE;
    });
  }

  static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    return Guard(self, [&]() -> gboolean {
      if (auto button = ButtonOf(event))
        static_cast<GtkWidgetSet*>(self)->events_->ButtonUp(IdOf(widget), *button);
      return FALSE;
    });
  }

  struct FocusMove {
    NativeId window;
    NativeId to;
  };

  WidgetSetEvents* events_ = nullptr;
  std::map<NativeId, Native> natives_;
  NativeId nextId_ = 0;
  // Focus moves waiting for the event that caused them to be done.
  std::vector<FocusMove> focusMoves_;
  std::string title_;
  int ppi_ = 96;
  std::vector<unsigned long> iconProperty_; // _NET_WM_ICON's items; empty: no icon
};

} // namespace

} // namespace ui::gtk

std::unique_ptr<ui::WidgetSet> ui::CreateNativeWidgetSet() {
  return std::make_unique<gtk::GtkWidgetSet>();
}
