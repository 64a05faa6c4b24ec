// "Veltrane.auf" driven by a host written from the editor's published record layouts alone: every
// record is a block of bytes, every field is reached through an offset written out below, and
// nothing of the plug-in's or the stand-in host's declarations is included. The filtered frames must
// equal, bit for bit, what the stand-in host made of the same clips with the same DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/editor/test_frames.h"

static_assert(sizeof(void*) == 4, "the editor's records are those of 32-bit Windows");

namespace {

using editor_test::CLIP_CASES;
using editor_test::ClipCase;

// FILTER_DLL, the descriptor, and FILTER, the editor's record of a running filter: 35 words.
constexpr size_t FILTER_FLAG = 0;
constexpr size_t FILTER_X = 4;
constexpr size_t FILTER_Y = 8;
constexpr size_t FILTER_NAME = 12;
constexpr size_t FILTER_TRACK_N = 16;
constexpr size_t FILTER_TRACK_NAME = 20;
constexpr size_t FILTER_TRACK_DEFAULT = 24;
constexpr size_t FILTER_TRACK_S = 28;
constexpr size_t FILTER_TRACK_E = 32;
constexpr size_t FILTER_CHECK_N = 36;
constexpr size_t FILTER_CHECK_NAME = 40;
constexpr size_t FILTER_CHECK_DEFAULT = 44;
constexpr size_t FILTER_FUNC_PROC = 48;
constexpr size_t FILTER_FUNC_INIT = 52;
constexpr size_t FILTER_FUNC_EXIT = 56;
constexpr size_t FILTER_TRACK = 68;
constexpr size_t FILTER_CHECK = 72;
constexpr size_t FILTER_INFORMATION = 84;
constexpr size_t FILTER_EXFUNC = 96;
constexpr size_t FILTER_HWND = 100;
constexpr size_t FILTER_DLL_HINST = 104;
constexpr size_t FILTER_DLL_PATH = 128;
constexpr size_t FILTER_SIZE = 140;

// FILTER_PROC_INFO: 26 words.
constexpr size_t PROC_FLAG = 0;
constexpr size_t PROC_YCP_EDIT = 4;
constexpr size_t PROC_YCP_TEMP = 8;
constexpr size_t PROC_W = 12;
constexpr size_t PROC_H = 16;
constexpr size_t PROC_MAX_W = 20;
constexpr size_t PROC_MAX_H = 24;
constexpr size_t PROC_FRAME = 28;
constexpr size_t PROC_FRAME_N = 32;
constexpr size_t PROC_ORG_W = 36;
constexpr size_t PROC_ORG_H = 40;
constexpr size_t PROC_EDITP = 60;
constexpr size_t PROC_YC_SIZE = 64;
constexpr size_t PROC_LINE_SIZE = 68;
constexpr size_t PROC_SIZE = 104;

// EXFUNC: the two frame cache services at +0xB0 and +0xB4. Every other slot of the table this host
// lays out, before and after them, is a trap.
constexpr size_t SET_YCP_FILTERING_CACHE_SIZE = 0xB0;
constexpr size_t GET_YCP_FILTERING_CACHE = 0xB4;
constexpr int EXFUNC_SLOTS = 64;

constexpr size_t PIXEL_BYTES = 6;  // PIXEL_YC: y, cb, cr, signed 16 bits each

constexpr uint16_t MINGW_CONTROL_WORD = 0x037f;  // 64-bit precision, as a mingw-w64 host starts

using GetFilterTableFn = unsigned char*(__stdcall*)();
using InitExitFn = int(__cdecl*)(void* fp);
using ProcFn = int(__cdecl*)(void* fp, void* fpip);

uint32_t word(const unsigned char* record, size_t offset) {
  uint32_t v;
  std::memcpy(&v, record + offset, 4);
  return v;
}

void set_word(unsigned char* record, size_t offset, uint32_t v) { std::memcpy(record + offset, &v, 4); }

template <typename T>
T* pointer(const unsigned char* record, size_t offset) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word(record, offset)));
}

void set_pointer(unsigned char* record, size_t offset, const void* p) {
  set_word(record, offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
}

// A path of the build as Windows names it: the Unix root is drive Z: under Wine.
std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& ch : path) {
    if (ch == '/') ch = '\\';
  }
  return path;
}

// An image of the host's layout, area_w x area_h pixels of six bytes.
using Image = std::vector<unsigned char>;

void put_pixel(Image& image, int32_t area_w, int32_t r, int32_t c, const int16_t yc[3]) {
  std::memcpy(image.data() + (static_cast<size_t>(r) * area_w + c) * PIXEL_BYTES, yc, PIXEL_BYTES);
}

// Frame n of the clip, with the rest of the image area continuing the frame's last column to the
// right and its last row downwards.
Image input_frame(const ClipCase& c, int32_t n) {
  Image image(static_cast<size_t>(c.area_w) * c.area_h * PIXEL_BYTES);
  int16_t yc[3];
  for (int32_t r = 0; r < c.frame_h; ++r) {
    for (int32_t col = 0; col < c.frame_w; ++col) {
      editor_test::clip_pixel(n, r, col, yc);
      put_pixel(image, c.area_w, r, col, yc);
    }
    for (int32_t col = c.frame_w; col < c.area_w; ++col) put_pixel(image, c.area_w, r, col, yc);
  }
  const size_t row_bytes = static_cast<size_t>(c.area_w) * PIXEL_BYTES;
  for (int32_t r = c.frame_h; r < c.area_h; ++r)
    std::memcpy(image.data() + r * row_bytes, image.data() + (c.frame_h - 1) * row_bytes, row_bytes);
  return image;
}

// The host's side of one run: the records, the cached frames and what the plug-in asked of it.
struct RawHost {
  const ClipCase* clip = nullptr;
  unsigned char* filter = nullptr;  // the FILTER every callback receives
  unsigned char* proc_info = nullptr;
  int editp_token = 0;  // its address is the edit handle
  int32_t current = 0;  // the frame being processed
  std::vector<Image> frames;
  std::vector<std::string> faults;  // service calls made wrongly
  int cache_set_ups = 0;
  std::vector<int32_t> fetched;
  int forbidden_slot = -1;
};

RawHost* active = nullptr;

int __cdecl set_cache_size(void* fp, int w, int h, int d, int flag) {
  RawHost& host = *active;
  ++host.cache_set_ups;
  if (fp != host.filter) host.faults.push_back("set_ycp_filtering_cache_size with a FILTER not the host's");
  if (w != host.clip->area_w || h != host.clip->area_h || d != 3 || flag != 0) {
    host.faults.push_back("set_ycp_filtering_cache_size(" + std::to_string(w) + ", " + std::to_string(h) + ", " +
                          std::to_string(d) + ", " + std::to_string(flag) + ")");
  }
  return 1;
}

void* __cdecl get_cache(void* fp, void* editp, int n) {
  RawHost& host = *active;
  host.fetched.push_back(n);
  if (fp != host.filter || editp != &host.editp_token) {
    host.faults.push_back("get_ycp_filtering_cache with a FILTER or edit handle not the host's");
    return nullptr;
  }
  if (n < host.current - 1 || n > host.current + 1 || n < 0 || n >= host.clip->frames) {
    host.faults.push_back("get_ycp_filtering_cache of frame " + std::to_string(n));
    return nullptr;
  }
  return host.frames[static_cast<size_t>(n)].data();
}

template <int SLOT>
void __cdecl forbidden_service() {
  if (active->forbidden_slot < 0) active->forbidden_slot = SLOT;
}

template <int... SLOTS>
void fill_traps(void** table, std::integer_sequence<int, SLOTS...>) {
  ((table[SLOTS] = reinterpret_cast<void*>(&forbidden_service<SLOTS>)), ...);
}

// The frames the stand-in host produced for every case, one after the other, each frame's w x h
// pixels row by row.
std::vector<unsigned char> stand_in_output() {
  std::FILE* f = std::fopen(windows_path(STAND_IN_OUTPUT_PATH).c_str(), "rb");
  if (f == nullptr) return {};
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

size_t frame_bytes(const ClipCase& c) { return static_cast<size_t>(c.frame_w) * c.frame_h * PIXEL_BYTES; }

class RawRecords : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uint16_t cw = MINGW_CONTROL_WORD;
    __asm__ volatile("fldcw %0" : : "m"(cw));
    module_ = LoadLibraryA(windows_path(VELTRANE_AUF_PATH).c_str());
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "cannot load " << VELTRANE_AUF_PATH << " (Windows error " << GetLastError() << ")";
    ASSERT_NE(get_filter_table(), nullptr) << "no export GetFilterTable";
    descriptor_ = get_filter_table()();
    ASSERT_NE(descriptor_, nullptr);
  }

  static GetFilterTableFn get_filter_table() {
    return reinterpret_cast<GetFilterTableFn>(reinterpret_cast<void*>(GetProcAddress(module_, "GetFilterTable")));
  }

  // True when p points into the loaded DLL's image.
  static bool inside_the_dll(const void* p) {
    MEMORY_BASIC_INFORMATION m;
    return p != nullptr && VirtualQuery(p, &m, sizeof m) == sizeof m && m.AllocationBase == module_;
  }

  static HMODULE module_;
  unsigned char* descriptor_ = nullptr;
};

HMODULE RawRecords::module_ = nullptr;

std::string text(const char* s) { return s == nullptr ? "(null)" : std::string(s); }

TEST_F(RawRecords, DescriptorFieldsSitWhereTheEditorReadsThem) {
  const unsigned char* d = descriptor_;
  EXPECT_EQ(get_filter_table()(), descriptor_) << "the same descriptor on every call";

  EXPECT_EQ(word(d, FILTER_FLAG), 0x00080000u);
  EXPECT_EQ(word(d, FILTER_X), 0u);
  EXPECT_EQ(word(d, FILTER_Y), 0u);
  EXPECT_EQ(text(pointer<const char>(d, FILTER_NAME)), "Quillmere");
  ASSERT_EQ(word(d, FILTER_TRACK_N), 2u);
  const char* const* names = pointer<const char* const>(d, FILTER_TRACK_NAME);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(text(names[0]), "2D\x82\xB5\x82\xAB\x82\xA2");
  EXPECT_EQ(text(names[1]), "3D\x82\xB5\x82\xAB\x82\xA2");
  const struct {
    size_t offset;
    int32_t values[2];
  } track_arrays[] = {{FILTER_TRACK_DEFAULT, {50, 50}}, {FILTER_TRACK_S, {0, 0}}, {FILTER_TRACK_E, {100, 100}}};
  for (const auto& a : track_arrays) {
    const int32_t* values = pointer<const int32_t>(d, a.offset);
    ASSERT_NE(values, nullptr) << "+" << a.offset;
    EXPECT_EQ(values[0], a.values[0]) << "+" << a.offset;
    EXPECT_EQ(values[1], a.values[1]) << "+" << a.offset;
  }
  EXPECT_EQ(word(d, FILTER_CHECK_N), 0u);
  EXPECT_EQ(word(d, FILTER_CHECK_NAME), 0u);
  EXPECT_EQ(word(d, FILTER_CHECK_DEFAULT), 0u);
  for (size_t offset : {FILTER_FUNC_PROC, FILTER_FUNC_INIT, FILTER_FUNC_EXIT})
    EXPECT_TRUE(inside_the_dll(pointer<const void>(d, offset))) << "callback at +" << offset;
  EXPECT_EQ(text(pointer<const char>(d, FILTER_INFORMATION)),
            "version 0.01\x83\xBF"
            "1 by Tarvo");

  // Every other word, callbacks and runtime fields included, is zero: the editor calls whatever
  // callback it finds.
  for (size_t offset = FILTER_FUNC_EXIT + 4; offset < FILTER_SIZE; offset += 4) {
    if (offset != FILTER_INFORMATION) {
      EXPECT_EQ(word(d, offset), 0u) << "word at +" << offset;
    }
  }

  MEMORY_BASIC_INFORMATION m;
  ASSERT_EQ(VirtualQuery(d, &m, sizeof m), sizeof m);
  EXPECT_NE(m.Protect & (PAGE_READWRITE | PAGE_WRITECOPY), 0u) << "the editor may write into the descriptor";
}

// Runs every clip through the DLL, each frame as the editor hands it over, and compares the frames
// with the stand-in host's.
TEST_F(RawRecords, FiltersEveryClipAsTheStandInHostDoes) {
  const std::vector<unsigned char> expected = stand_in_output();
  size_t expected_bytes = 0;
  for (const ClipCase& c : CLIP_CASES) expected_bytes += frame_bytes(c) * static_cast<size_t>(c.frames);
  ASSERT_EQ(expected.size(), expected_bytes) << "the stand-in host's output " << STAND_IN_OUTPUT_PATH;
  size_t at = 0;

  for (const ClipCase& c : CLIP_CASES) {
    SCOPED_TRACE(c.name);
    RawHost host;
    host.clip = &c;
    active = &host;
    for (int32_t n = 0; n < c.frames; ++n) host.frames.push_back(input_frame(c, n));

    // The runtime fields go into a FILTER of the host's own, filled from the descriptor, or into
    // the descriptor itself.
    unsigned char own_filter[FILTER_SIZE];
    unsigned char descriptor_before[FILTER_SIZE];
    std::memcpy(descriptor_before, descriptor_, FILTER_SIZE);
    std::memcpy(own_filter, descriptor_, FILTER_SIZE);
    host.filter = c.runtime_in_descriptor ? descriptor_ : own_filter;
    int32_t track[2] = {c.th2d, c.th3d};
    int32_t check[1] = {0};
    void* exfunc[EXFUNC_SLOTS];
    fill_traps(exfunc, std::make_integer_sequence<int, EXFUNC_SLOTS>());
    exfunc[SET_YCP_FILTERING_CACHE_SIZE / 4] = reinterpret_cast<void*>(&set_cache_size);
    exfunc[GET_YCP_FILTERING_CACHE / 4] = reinterpret_cast<void*>(&get_cache);
    const std::string dll_path = windows_path(VELTRANE_AUF_PATH);
    set_pointer(host.filter, FILTER_TRACK, track);
    set_pointer(host.filter, FILTER_CHECK, check);
    set_pointer(host.filter, FILTER_EXFUNC, exfunc);
    set_pointer(host.filter, FILTER_HWND, nullptr);
    set_pointer(host.filter, FILTER_DLL_HINST, module_);
    set_pointer(host.filter, FILTER_DLL_PATH, dll_path.c_str());

    const auto func_init = reinterpret_cast<InitExitFn>(word(host.filter, FILTER_FUNC_INIT));
    const auto func_proc = reinterpret_cast<ProcFn>(word(host.filter, FILTER_FUNC_PROC));
    const auto func_exit = reinterpret_cast<InitExitFn>(word(host.filter, FILTER_FUNC_EXIT));
    ASSERT_EQ(func_init(host.filter), 1);

    const size_t image_bytes = static_cast<size_t>(c.area_w) * c.area_h * PIXEL_BYTES;
    Image edit(image_bytes);
    Image temp(image_bytes);
    unsigned char proc_info[PROC_SIZE];
    host.proc_info = proc_info;
    int replaced = 0;
    for (int32_t n = 0; n < c.frames; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      host.current = n;
      host.fetched.clear();
      host.cache_set_ups = 0;
      edit = host.frames[static_cast<size_t>(n)];
      std::memset(temp.data(), 0x5a, temp.size());
      std::memset(proc_info, 0, sizeof proc_info);
      set_word(proc_info, PROC_FLAG, 0);
      set_pointer(proc_info, PROC_YCP_EDIT, edit.data());
      set_pointer(proc_info, PROC_YCP_TEMP, temp.data());
      set_word(proc_info, PROC_W, static_cast<uint32_t>(c.frame_w));
      set_word(proc_info, PROC_H, static_cast<uint32_t>(c.frame_h));
      set_word(proc_info, PROC_MAX_W, static_cast<uint32_t>(c.area_w));
      set_word(proc_info, PROC_MAX_H, static_cast<uint32_t>(c.area_h));
      set_word(proc_info, PROC_FRAME, static_cast<uint32_t>(n));
      set_word(proc_info, PROC_FRAME_N, static_cast<uint32_t>(c.frames));
      set_word(proc_info, PROC_ORG_W, static_cast<uint32_t>(c.frame_w));
      set_word(proc_info, PROC_ORG_H, static_cast<uint32_t>(c.frame_h));
      set_pointer(proc_info, PROC_EDITP, &host.editp_token);
      set_word(proc_info, PROC_YC_SIZE, PIXEL_BYTES);
      set_word(proc_info, PROC_LINE_SIZE, static_cast<uint32_t>(c.area_w * PIXEL_BYTES));

      ASSERT_EQ(func_proc(host.filter, proc_info), 1);

      EXPECT_EQ(host.forbidden_slot, -1) << "the plug-in called the service in EXFUNC slot " << host.forbidden_slot;
      EXPECT_EQ(host.faults, std::vector<std::string>{});
      EXPECT_EQ(host.cache_set_ups, 1);
      std::vector<int32_t> neighbours;
      if (n >= 1) neighbours.push_back(n - 1);
      if (n + 1 < c.frames) neighbours.push_back(n + 1);
      EXPECT_EQ(host.fetched, neighbours);
      EXPECT_EQ(word(proc_info, PROC_W), static_cast<uint32_t>(c.frame_w)) << "w restored";
      EXPECT_EQ(word(proc_info, PROC_H), static_cast<uint32_t>(c.frame_h)) << "h restored";
      ASSERT_EQ(pointer<unsigned char>(proc_info, PROC_YCP_EDIT), temp.data()) << "the images exchanged";
      ASSERT_EQ(pointer<unsigned char>(proc_info, PROC_YCP_TEMP), edit.data());
      EXPECT_EQ(edit, host.frames[static_cast<size_t>(n)]) << "the input image is left as it was";

      // The processed rectangle is the frame rounded up to 16 columns and 2 rows, within the area;
      // beyond it the output image keeps what the host left there.
      const int32_t processed_w = std::min((c.frame_w + 15) / 16 * 16, c.area_w);
      const int32_t processed_h = std::min((c.frame_h + 1) / 2 * 2, c.area_h);
      for (int32_t r = 0; r < c.area_h; ++r) {
        const int32_t from = r < processed_h ? processed_w : 0;
        const unsigned char* row = temp.data() + static_cast<size_t>(r) * c.area_w * PIXEL_BYTES;
        for (size_t i = static_cast<size_t>(from) * PIXEL_BYTES; i < c.area_w * PIXEL_BYTES; ++i) {
          ASSERT_EQ(row[i], 0x5a) << "written outside the processed rectangle, row " << r << ", byte " << i;
        }
      }

      for (int32_t r = 0; r < c.frame_h; ++r) {
        const unsigned char* got = temp.data() + static_cast<size_t>(r) * c.area_w * PIXEL_BYTES;
        const unsigned char* want = expected.data() + at + static_cast<size_t>(r) * c.frame_w * PIXEL_BYTES;
        const unsigned char* in = edit.data() + static_cast<size_t>(r) * c.area_w * PIXEL_BYTES;
        for (int32_t col = 0; col < c.frame_w; ++col) {
          int16_t g[3], w[3], i[3];
          std::memcpy(g, got + col * PIXEL_BYTES, PIXEL_BYTES);
          std::memcpy(w, want + col * PIXEL_BYTES, PIXEL_BYTES);
          std::memcpy(i, in + col * PIXEL_BYTES, PIXEL_BYTES);
          ASSERT_TRUE(g[0] == w[0] && g[1] == w[1] && g[2] == w[2])
              << "row " << r << ", column " << col << ": y, cb, cr " << g[0] << ", " << g[1] << ", " << g[2]
              << "; the stand-in host made " << w[0] << ", " << w[1] << ", " << w[2];
          replaced += g[0] != i[0];
        }
      }
      at += frame_bytes(c);
    }

    EXPECT_EQ(func_exit(host.filter), 1);
    EXPECT_EQ(host.forbidden_slot, -1) << "the plug-in called the service in EXFUNC slot " << host.forbidden_slot;
    // Enough replaced pixels that the comparison tells filtered frames apart.
    EXPECT_GT(replaced, c.frame_w * c.frame_h / 20) << "pixels replaced over the clip";
    std::memcpy(descriptor_, descriptor_before, FILTER_SIZE);
    active = nullptr;
  }
}

}  // namespace
