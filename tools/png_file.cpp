/*
 * Encodes a picture as an 8-bit RGB PNG through libpng, one row at a time from the top, and turns
 * each failure it detects into a std::runtime_error.
 */
#include "tools/png_file.hpp"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace screenshots {

void writePng(const std::string& path, const Picture& picture) {
  // Rows go to libpng as raw bytes, so padding inside Rgb would shift the colours.
  static_assert(sizeof(Rgb) == 3, "pixels are packed RGB triples");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) throw std::runtime_error("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  // libpng reports an error by jumping back here, so a failure in the calls below frees both
  // structs before the throw; the unique_ptr closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    const Rgb* row = &picture.pixels[static_cast<std::size_t>(y * picture.width)];
    png_write_row(png, reinterpret_cast<png_const_bytep>(row));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only now, and the deleter drops fclose's result, so flush while an
  // error can still be thrown.
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

}  // namespace screenshots
