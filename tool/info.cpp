/*
 * Builds the version and information texts as strings for the caller to print. Descriptor texts
 * are converted from Shift JIS to UTF-8 on the way, and optional ones are left out or shown empty
 * when null.
 */
#include "tool/info.h"

#include "tool/text/shift_jis.h"

#ifndef VELTRANE_VERSION
#error "the build defines VELTRANE_VERSION"
#endif

namespace tool {
namespace {

// The options that set the descriptor's trackbars, by index.
constexpr const char* TRACKBAR_OPTIONS[] = {"--th2d", "--th3d"};

// A null pointer gives an empty string, which lets callers pass optional descriptor fields
// unchecked.
std::string text_of(const char* shift_jis) { return shift_jis ? shift_jis_to_utf8(shift_jis) : std::string(); }

}  // namespace

std::string version_text() { return std::string("veltrane ") + VELTRANE_VERSION; }

std::string plugin_version_text(const FILTER_DLL& descriptor) {
  std::string text = "plug-in: " + text_of(descriptor.name);
  if (descriptor.information) text += ", " + text_of(descriptor.information);
  return text + "\n";
}

std::string info_text(const FILTER_DLL& descriptor, const std::string& plugin_location, const char* kernels,
                      const char* engine) {
  std::string text = version_text() + "\n";
  text += "plug-in: " + text_of(descriptor.name) + " (" + plugin_location + ")\n";
  if (descriptor.information) text += "information: " + text_of(descriptor.information) + "\n";
  // The name array may be null, but the range and default arrays must hold track_n entries. A
  // first trackbar with range 0..255 and default 40 ends its line with "0..255, default 40
  // (--th2d)".
  for (int32_t i = 0; i < descriptor.track_n; ++i) {
    text += "trackbar " + std::to_string(i + 1) + ": " +
            text_of(descriptor.track_name ? descriptor.track_name[i] : nullptr) + ", " +
            std::to_string(descriptor.track_s[i]) + ".." + std::to_string(descriptor.track_e[i]) + ", default " +
            std::to_string(descriptor.track_default[i]);
    // The bound must match the length of TRACKBAR_OPTIONS; later trackbars are listed without an
    // option.
    if (i < 2) text += std::string(" (") + TRACKBAR_OPTIONS[i] + ")";
    text += "\n";
  }
  text += std::string("kernels: ") + kernels + "\n";
  text += std::string("engine: ") + engine + "\n";
  return text;
}

std::string threads_info_text(int threads, bool requested) {
  std::string text = "threads: " + std::to_string(threads);
#ifdef VELTRANE_PLUGIN_IS_DLL
  (void)requested;
  return text + " (veltrane.exe runs Veltrane.auf on one thread, as the editor does)\n";
#else
  return text + (requested ? "" : " (one per processor)") + "\n";
#endif
}

}  // namespace tool
