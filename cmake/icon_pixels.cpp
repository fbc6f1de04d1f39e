// Writes the pixels of a PNG image as an X window's icon property holds them: the width, the
// height, then the rows of pixels, each a 32-bit ARGB number with straight (not premultiplied)
// alpha, every number little-endian. The build runs it, so that the program decodes no image
// when it starts.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void Put(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

int Fail(const char* what, const char* path, GError* error) {
  std::fprintf(stderr, "icon_pixels: %s %s%s%s\n", what, path, error ? ": " : "",
               error ? error->message : "");
  if (error)
    g_error_free(error);
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: icon_pixels IMAGE.png OUTPUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in)
    return Fail("cannot read", argv[1], nullptr);
  std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Decoded as the PNG it is: no type is guessed from the shared MIME database.
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader)
    return Fail("cannot decode", argv[1], error);
  bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                         png.size(), &error) &&
                 gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* image = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!image || gdk_pixbuf_get_bits_per_sample(image) != 8 ||
      gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB) {
    g_object_unref(loader);
    return Fail("cannot decode", argv[1], error);
  }

  int width = gdk_pixbuf_get_width(image);
  int height = gdk_pixbuf_get_height(image);
  int channels = gdk_pixbuf_get_n_channels(image);
  int stride = gdk_pixbuf_get_rowstride(image);
  bool alpha = gdk_pixbuf_get_has_alpha(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::string out;
  Put(out, static_cast<std::uint32_t>(width));
  Put(out, static_cast<std::uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      std::uint32_t a = alpha ? std::uint32_t{p[3]} : 0xFFu;
      Put(out,
          a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]});
    }
  }
  g_object_unref(loader);

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file)
    return Fail("cannot write", argv[2], nullptr);
  return 0;
}
