/*
 * Moves pictures between the libraries' formats and the tool's planar frames, and settles which
 * pixel formats can make that trip. A format is judged by its descriptor and reduced to a tag, by
 * which find_colour_space looks up the colour space; the way back searches a table for the format
 * of equal sampling. The copying functions rely on that acceptance and on a matching size, and
 * refuse nothing themselves. No state is kept between calls.
 */
#include "tool/media/planar_frame.h"

#include <cctype>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace tool {
namespace {

// The sampling is not repeated here: planar_pixel_format looks it up through the tag.
struct PlanarFormat {
  AVPixelFormat format;
  const char* tag;
};

// Each colour space's planar format; 4:2:0 at 8 bits has three tags of one format (the chroma siting).
constexpr PlanarFormat PLANAR_FORMATS[] = {
    {AV_PIX_FMT_YUV420P, "420jpeg"},    {AV_PIX_FMT_YUV411P, "411"},        {AV_PIX_FMT_YUV422P, "422"},
    {AV_PIX_FMT_YUV444P, "444"},        {AV_PIX_FMT_GRAY8, "mono"},         {AV_PIX_FMT_YUV420P10LE, "420p10"},
    {AV_PIX_FMT_YUV422P10LE, "422p10"}, {AV_PIX_FMT_YUV444P10LE, "444p10"}, {AV_PIX_FMT_GRAY10LE, "mono10"},
    {AV_PIX_FMT_YUV420P12LE, "420p12"}, {AV_PIX_FMT_YUV422P12LE, "422p12"}, {AV_PIX_FMT_YUV444P12LE, "444p12"},
    {AV_PIX_FMT_GRAY12LE, "mono12"},    {AV_PIX_FMT_YUV420P16LE, "420p16"}, {AV_PIX_FMT_YUV422P16LE, "422p16"},
    {AV_PIX_FMT_YUV444P16LE, "444p16"}, {AV_PIX_FMT_GRAY16LE, "mono16"},
};

const char* format_name(AVPixelFormat format) {
  // The library gives null for a format it does not know, and a std::string cannot be built from
  // null.
  const char* name = av_get_pix_fmt_name(format);
  return name ? name : "an unknown pixel format";
}

// The component of each plane of the frame: Y, Cb, Cr, or Y alone.
int frame_planes(const PlanarSampling& sampling) { return sampling.has_chroma ? 3 : 1; }

// The yuvj formats are their yuv namesakes with the range in the name.
AVPixelFormat without_full_range_name(AVPixelFormat format) {
  // Both names mean the same bytes, so picture_to_frame can copy a yuvj420p picture row by row
  // instead of sample by sample. The range is not lost: planar_header_line takes it separately.
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    default:
      return format;
  }
}

}  // namespace

// Works by elimination, then builds the tag from subsampling and depth. P010, for instance, has
// 10-bit components and shifts 1 and 1, which gives 420 and then 420p10. On success refusal is
// left as it was.
const ColourSpace* planar_colour_space(AVPixelFormat format, std::string& refusal) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const std::string name = format_name(format);
  // Hardware pictures hold handles instead of samples. The null test must stay first, as
  // everything below reads desc.
  if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM))) {
    refusal = "video in " + name + " cannot be read as samples";
    return nullptr;
  }
  if (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) {
    refusal = "the video is RGB (" + name +
              "), and the filter works on the luma of YUV video: convert it to YUV first if a YUV result "
              "is what you want (e.g. ffmpeg -i INPUT -pix_fmt yuv444p -c:v ffv1 -c:a copy yuv.mkv)";
    return nullptr;
  }
  if (desc->flags & AV_PIX_FMT_FLAG_FLOAT) {
    refusal = "the video's samples are floating point (" + name + "): the filter takes whole-number YUV";
    return nullptr;
  }
  const bool mono = desc->nb_components <= 2;  // grey, with or without alpha
  const int32_t depth = desc->comp[0].depth;
  // Alpha, a fourth component, is not compared, since frame_planes stops at three and its samples
  // are not copied.
  for (int c = 1; c < (mono ? 1 : 3); ++c) {
    if (desc->comp[c].depth != depth) {
      refusal = "the video's planes differ in depth (" + name + ")";
      return nullptr;
    }
  }
  const int32_t shift_x = mono ? 0 : desc->log2_chroma_w;
  const int32_t shift_y = mono ? 0 : desc->log2_chroma_h;
  std::string tag;
  if (mono) {
    tag = "mono";
  } else if (shift_x == 1 && shift_y == 1) {
    tag = "420";
  } else if (shift_x == 2 && shift_y == 0) {
    tag = "411";
  } else if (shift_x == 1 && shift_y == 0) {
    tag = "422";
  } else if (shift_x == 0 && shift_y == 0) {
    tag = "444";
  } else {
    // Reached by 4:4:0 (shifts 0 and 1) and 4:1:0 (2 and 2), for example.
    refusal =
        "the video's chroma subsampling (" + name + ") is none the filter takes: 4:2:0, 4:1:1, 4:2:2, 4:4:4 or mono";
    return nullptr;
  }
  if (depth != 8) {
    if (tag == "411" || (depth != 10 && depth != 12 && depth != 16)) {
      refusal = "the video has " + std::to_string(depth) + "-bit samples (" + name +
                "): the filter takes 8, 10, 12 or 16 bits (4:1:1 at 8 bits only)";
      return nullptr;
    }
    tag += "p" + std::to_string(depth);
  }
  // At 8 bits the siting is not known here, so 420jpeg stands for all three tags;
  // planar_header_line picks the final one by the chroma location.
  const ColourSpace* colour = find_colour_space(tag == "420" ? "420jpeg" : tag);
  if (!colour) refusal = "the video's format (" + name + ") is none the filter takes";
  return colour;
}

AVPixelFormat planar_pixel_format(const PlanarSampling& sampling) {
  // Compares samplings, not tags, so each siting of 8-bit 4:2:0 leads to the same format. A
  // sampling that matches no row gives AV_PIX_FMT_NONE.
  for (const PlanarFormat& planar : PLANAR_FORMATS) {
    const ColourSpace* known = find_colour_space(planar.tag);
    if (known && known->sampling.bit_depth == sampling.bit_depth &&
        known->sampling.chroma_shift_x == sampling.chroma_shift_x &&
        known->sampling.chroma_shift_y == sampling.chroma_shift_y &&
        known->sampling.has_chroma == sampling.has_chroma) {
      return planar.format;
    }
  }
  return AV_PIX_FMT_NONE;
}

std::string planar_header_line(int32_t width, int32_t height, AVRational frame_rate, AVRational aspect,
                               AVFieldOrder field_order, const ColourSpace& colour, AVColorRange range,
                               AVChromaLocation chroma_location) {
  // An unset rate, such as 0/1, becomes 25 frames a second, as the header needs a usable one.
  if (frame_rate.num <= 0 || frame_rate.den <= 0) frame_rate = AVRational{25, 1};
  // The libraries write an unknown aspect as 0/1, YUV4MPEG2 as 0:0.
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{0, 0};
  char interlacing = 'p';
  // Only the first letter of the order counts: TT and TB both give t. Progressive and unknown
  // orders stay p.
  if (field_order == AV_FIELD_TT || field_order == AV_FIELD_TB) interlacing = 't';
  if (field_order == AV_FIELD_BB || field_order == AV_FIELD_BT) interlacing = 'b';
  std::string tag = colour.tag;
  if (tag == "420jpeg") {
    if (chroma_location == AVCHROMA_LOC_LEFT) tag = "420mpeg2";
    if (chroma_location == AVCHROMA_LOC_TOPLEFT) tag = "420paldv";
  }
  // For example: YUV4MPEG2 W1920 H1080 F30000:1001 Ip A1:1 C422. The line end is left to the
  // writer.
  std::string line = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
                     std::to_string(frame_rate.num) + ":" + std::to_string(frame_rate.den) + " I" + interlacing + " A" +
                     std::to_string(aspect.num) + ":" + std::to_string(aspect.den) + " C" + tag;
  if (colour.sampling.has_chroma) {
    std::string upper = tag;
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    line += " XYSCSS=" + upper;
  }
  if (range == AVCOL_RANGE_JPEG) line += " XCOLORRANGE=FULL";
  if (range == AVCOL_RANGE_MPEG) line += " XCOLORRANGE=LIMITED";
  return line;
}

void picture_to_frame(const AVFrame& picture, const FrameLayout& layout, std::vector<uint8_t>& frame) {
  // A vector reused from picture to picture keeps its storage. The writes below are not checked
  // against this size, so the layout's planes must add up to frame_bytes.
  frame.resize(static_cast<size_t>(layout.frame_bytes));
  const auto format = static_cast<AVPixelFormat>(picture.format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const int32_t bytes = layout.bytes_per_sample;
  uint8_t* out = frame.data();
  // Big-endian and semi-planar pictures fail this test and take the second path.
  if (without_full_range_name(format) == planar_pixel_format(planar_sampling(layout))) {
    // The frame's own layout with padded rows: a copy row by row.
    for (int plane = 0; plane < frame_planes(planar_sampling(layout)); ++plane) {
      const int32_t width = plane == 0 ? layout.width : layout.chroma_width;
      const int32_t height = plane == 0 ? layout.height : layout.chroma_height;
      for (int32_t row = 0; row < height; ++row) {
        // linesize counts bytes, padding included, and can be negative for a picture stored bottom
        // up; the 64-bit product keeps the offset from overflowing.
        std::memcpy(out, picture.data[plane] + int64_t{row} * picture.linesize[plane], size_t(width) * bytes);
        out += int64_t{width} * bytes;
      }
    }
    return;
  }
  // Any other layout, component by component: the library reads each sample as its value, whatever
  // the packing, the byte order or the bits it stands in.
  std::vector<uint16_t> line(static_cast<size_t>(layout.width));
  for (int plane = 0; plane < frame_planes(planar_sampling(layout)); ++plane) {
    const int32_t width = plane == 0 ? layout.width : layout.chroma_width;
    const int32_t height = plane == 0 ? layout.height : layout.chroma_height;
    for (int32_t row = 0; row < height; ++row) {
      // The plane number serves as the component number: NV12 keeps Cb and Cr in one plane, and
      // the descriptor tells the library where each lies. The last argument asks for two-byte
      // elements, to match line.
      av_read_image_line2(line.data(), const_cast<const uint8_t**>(picture.data), picture.linesize, desc, 0, row, plane,
                          width, 0, 2);
      if (bytes == 1) {
        for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(line[static_cast<size_t>(x)]);
      } else {
        for (int32_t x = 0; x < width; ++x) {
          // Split by hand so that the order is little-endian on any host: 940 (0x3ac) becomes the
          // bytes ac 03.
          out[2 * x] = static_cast<uint8_t>(line[static_cast<size_t>(x)] & 0xff);
          out[2 * x + 1] = static_cast<uint8_t>(line[static_cast<size_t>(x)] >> 8);
        }
      }
      out += int64_t{width} * bytes;
    }
  }
}

// Needs no second path, as the picture already has the frame's planar format. Rows are written in
// place, so a picture whose buffers are shared must be made writable first; the padding after each
// row stays untouched.
void frame_to_picture(const uint8_t* frame, const FrameLayout& layout, AVFrame& picture) {
  const int32_t bytes = layout.bytes_per_sample;
  for (int plane = 0; plane < frame_planes(planar_sampling(layout)); ++plane) {
    const int32_t width = plane == 0 ? layout.width : layout.chroma_width;
    const int32_t height = plane == 0 ? layout.height : layout.chroma_height;
    for (int32_t row = 0; row < height; ++row) {
      std::memcpy(picture.data[plane] + int64_t{row} * picture.linesize[plane], frame, size_t(width) * bytes);
      frame += int64_t{width} * bytes;
    }
  }
}

}  // namespace tool
