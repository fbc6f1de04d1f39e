#include "platform/gtk/icon_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

namespace ui::gtk {

namespace {

// Window managers scale icons down; no icon is bigger than the largest one a theme holds.
constexpr int kLargestSide = 1024;

} // namespace

std::vector<unsigned long> IconProperty(std::string_view png) {
  if (png.empty())
    return {};
  // Decoded as the PNG it is: no type is guessed from the shared MIME database.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader)
    return {};
  bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                         png.size(), nullptr);
  // Closed in any case: a loader left open warns when it goes.
  decoded = gdk_pixbuf_loader_close(loader, nullptr) && decoded;
  GdkPixbuf* image = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::vector<unsigned long> property;
  if (image && gdk_pixbuf_get_colorspace(image) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(image) == 8) {
    int width = gdk_pixbuf_get_width(image);
    int height = gdk_pixbuf_get_height(image);
    if (width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide) {
      auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(image));
      auto channels = static_cast<std::size_t>(gdk_pixbuf_get_n_channels(image));
      bool alpha = gdk_pixbuf_get_has_alpha(image);
      const guchar* pixels = gdk_pixbuf_read_pixels(image);
      auto w = static_cast<std::size_t>(width);
      auto h = static_cast<std::size_t>(height);
      property.reserve(2 + w * h);
      property.push_back(w);
      property.push_back(h);
      for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
          const guchar* p = pixels + y * stride + x * channels;
          std::uint32_t a = alpha ? p[3] : 0xFFu;
          property.push_back(a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
        }
      }
    }
  }
  g_object_unref(loader);
  return property;
}

} // namespace ui::gtk
