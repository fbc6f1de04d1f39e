// The GTK widget set's reading of the stored icon, a PNG image, which needs no display.

#include "platform/gtk/icon_gtk.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::gtk::IconProperty;

// A PNG image of width by height pixels, given row by row as RGB or RGBA bytes.
std::string Png(int width, int height, bool alpha, const std::vector<guchar>& pixels) {
  int channels = alpha ? 4 : 3;
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  guchar* rows = gdk_pixbuf_get_pixels(image);
  int stride = gdk_pixbuf_get_rowstride(image);
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < width * channels; ++i)
      rows[y * stride + i] = pixels[static_cast<std::size_t>(y * width * channels + i)];
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr));
  std::string png(buffer, size);
  g_free(buffer);
  g_object_unref(image);
  return png;
}

TEST(GtkIconProperty, ThePixelsBecomeThePropertysItemsWithStraightAlpha) {
  // A transparent pixel keeps its colour: the property is not premultiplied.
  EXPECT_EQ(IconProperty(Png(2, 1, true, {0x1F, 0x4E, 0x79, 0xFF, 0xFF, 0xFF, 0xFF, 0x00})),
            (std::vector<unsigned long>{2, 1, 0xFF1F4E79, 0x00FFFFFF}));
  EXPECT_EQ(IconProperty(Png(1, 2, true, {1, 2, 3, 0x80, 4, 5, 6, 0x7F})),
            (std::vector<unsigned long>{1, 2, 0x80010203, 0x7F040506}));
}

TEST(GtkIconProperty, AnImageWithoutAlphaIsOpaqueRowByRow) {
  // Three RGB pixels make rows of 9 bytes, which the decoded image pads to its row stride.
  std::vector<guchar> pixels;
  for (guchar i = 0; i < 18; ++i)
    pixels.push_back(i);
  EXPECT_EQ(IconProperty(Png(3, 2, false, pixels)),
            (std::vector<unsigned long>{3, 2, 0xFF000102, 0xFF030405, 0xFF060708, 0xFF090A0B,
                                        0xFF0C0D0E, 0xFF0F1011}));
}

TEST(GtkIconProperty, WhatIsNoSuchImageGivesNoIcon) {
  std::string png = Png(2, 2, true, std::vector<guchar>(16, 0x40));
  std::vector<guchar> wide(1025 * 4, 0x40);
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not an image", "machparam"},
      {"the PNG signature alone", png.substr(0, 8)},
      {"a PNG cut short", png.substr(0, png.size() / 2)},
      // What the windows carried before: the width, the height and the ARGB numbers.
      {"raw pixels", std::string("\x01\0\0\0\x01\0\0\0\x79\x4E\x1F\xFF", 12)},
      {"wider than any theme's icon", Png(1025, 1, true, wide)},
      {"taller than any theme's icon", Png(1, 1025, true, wide)},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(IconProperty(c.stored).empty()) << c.what;
}

} // namespace
