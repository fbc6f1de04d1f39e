// Which displays a start without one names: those GDK tried, as GDK_BACKEND has it choose.

#include "platform/gtk/backends_gtk.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ui::gtk::TriedBackends;

TEST(GtkTriedBackends, TheAllowedOnesOrThoseGdkBackendNamesInGdksOrder) {
  using List = std::vector<std::string>;
  struct Case {
    std::optional<std::string> gdkBackend;
    List tried;
  };
  const Case cases[] = {
      {std::nullopt, {"x11", "wayland"}},
      {"help", {"x11", "wayland"}},
      // Forced: only that one is tried.
      {"wayland", {"wayland"}},
      {"x11", {"x11"}},
      {"wayland,x11", {"wayland", "x11"}},
      {"x11,x11", {"x11"}},
      // GDK's own order for "*": Wayland first.
      {"*", {"wayland", "x11"}},
      {"x11,*", {"x11", "wayland"}},
      // Names the program does not allow, or GDK does not know, are tried by nobody.
      {"broadway", {}},
      {"broadway,x11", {"x11"}},
      {"x1", {}},
      {"", {}},
      {"wayland,", {"wayland"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gdkBackend.value_or("(not set)"));
    EXPECT_EQ(TriedBackends(c.gdkBackend ? c.gdkBackend->c_str() : nullptr), c.tried);
  }
}

} // namespace
