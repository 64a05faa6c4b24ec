/*
 * Writes 8-bit grey samples to a PNG file through libpng. write_grey_png owns the FILE and turns
 * failures into IoError; encode only borrows it and answers with a bool.
 */
#include "tool/demo/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tool/system/tool_error.h"
#include "tool/text/message_text.h"

namespace tool {
namespace {

// libpng reports errors by longjmp, so this part holds nothing that needs a destructor.
bool encode(std::FILE* file, int32_t width, int32_t height, const uint8_t* pixels) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in a libpng call below jumps back here, so one branch frees both structs.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows lie without padding: at width 720, row 2 starts at sample 1440.
  for (int32_t r = 0; r < height; ++r) png_write_row(png, pixels + static_cast<size_t>(r) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_grey_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw IoError("cannot create " + single_quoted(path) + ": " + std::strerror(errno));
  const bool encoded = encode(file, width, height, pixels.data());
  // Closed before either result is judged, so a failed encode leaks no handle; buffered bytes may
  // fail to reach the disk only here.
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) throw IoError("cannot write " + single_quoted(path));
}

}  // namespace tool
