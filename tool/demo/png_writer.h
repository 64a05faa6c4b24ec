// Grey-scale PNG files (libpng), for the demo's picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// pixels: height rows of width 8-bit values. Throws IoError when the file cannot be written.
void write_grey_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& pixels);

}  // namespace tool
