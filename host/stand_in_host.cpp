#include "host/stand_in_host.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace host {

namespace {

// Previous, current and next frame; one more image takes the frame being filled meanwhile.
constexpr int32_t WINDOW_FRAMES = 3;
constexpr int32_t INPUT_IMAGES = WINDOW_FRAMES + 1;

// Slots of opaque services that follow the two cache services: a plug-in that reads the table past
// them finds traps there too, not whatever memory lies behind the table.
constexpr int TRAILING_SERVICES = 16;
constexpr int LEADING_SERVICES = static_cast<int>(sizeof(EXFUNC::earlier_services) / sizeof(opaque_service));

// The first service slot a plug-in called that this host does not offer, or -1. Every slot of EXFUNC
// other than the two cache services holds one of these traps, which records its own slot.
thread_local int forbidden_service_called = -1;

template <int SLOT>
void forbidden_service() {
  if (forbidden_service_called < 0) forbidden_service_called = SLOT;
}

template <int... SLOTS>
constexpr auto make_traps(std::integer_sequence<int, SLOTS...>) {
  return std::array<opaque_service, sizeof...(SLOTS)>{&forbidden_service<SLOTS>...};
}

// The service table as the host lays it out: EXFUNC, then further trap slots.
struct ServiceTable {
  EXFUNC exfunc;
  opaque_service trailing[TRAILING_SERVICES];
};

}  // namespace

struct StandInHost::State {
  State(PluginModule module, int32_t max_w, int32_t max_h, int32_t frame_w, int32_t frame_h)
      : plugin(std::move(module)), max_w(max_w), max_h(max_h), frame_w(frame_w), frame_h(frame_h) {
    const FILTER_DLL& d = plugin.descriptor();
    track.assign(d.track_default, d.track_default + d.track_n);
    check.assign(static_cast<size_t>(d.check_n), 0);
    if (d.check_default != nullptr) std::copy(d.check_default, d.check_default + d.check_n, check.begin());
    const size_t area = static_cast<size_t>(max_w) * static_cast<size_t>(max_h);
    for (auto& image : inputs) image.assign(area, PIXEL_YC{});
    for (auto& image : work) image.assign(area, PIXEL_YC{});

    static constexpr auto traps =
        make_traps(std::make_integer_sequence<int, LEADING_SERVICES + 2 + TRAILING_SERVICES>());
    std::copy(traps.begin(), traps.begin() + LEADING_SERVICES, services.exfunc.earlier_services);
    std::copy(traps.begin() + LEADING_SERVICES + 2, traps.end(), services.trailing);
    services.exfunc.set_ycp_filtering_cache_size = set_cache_size;
    services.exfunc.get_ycp_filtering_cache = get_cache;

    // The host's own record of the running filter: the descriptor's words, with the runtime fields
    // the filter reads set by the host.
    static_cast<FILTER_DLL&>(filter) = d;
    filter.track = track.data();
    filter.check = check.data();
    filter.exfunc = &services.exfunc;
  }

  // The host that is calling into the plug-in on this thread, so that a service finds the host it
  // belongs to; a service called at any other time, or with another FILTER than the host's own,
  // serves nothing.
  static thread_local State* calling;

  // Marks the host as the caller of the plug-in for the duration of one callback, and turns a call
  // of a service the host does not offer into an error.
  class Callback {
   public:
    explicit Callback(State& s) : previous_(calling) {
      calling = &s;
      forbidden_service_called = -1;
    }
    ~Callback() { calling = previous_; }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    void check(const std::string& callback) const {
      if (forbidden_service_called >= 0) {
        throw HostError("the plug-in called host service slot " + std::to_string(forbidden_service_called) +
                        " of EXFUNC from " + callback + ", which it must never use");
      }
      if (std::exchange(calling->foreign_filter, false)) {
        throw HostError("the plug-in called a host service from " + callback + " with a FILTER that is not the host's");
      }
    }

   private:
    State* previous_;
  };

  static State* host_of(FILTER* fp) {
    State* s = calling;
    if (s == nullptr) return nullptr;
    if (fp != &s->filter) {
      s->foreign_filter = true;
      return nullptr;
    }
    return s;
  }

  static int32_t set_cache_size(FILTER* fp, int32_t w, int32_t h, int32_t d, int32_t /*flag*/) {
    State* s = host_of(fp);
    if (s == nullptr) return 0;
    s->cache_ready = w >= 1 && w <= s->max_w && h >= 1 && h <= s->max_h && d >= 1 && d <= WINDOW_FRAMES;
    return s->cache_ready ? 1 : 0;
  }

  static PIXEL_YC* get_cache(FILTER* fp, void* editp, int32_t n) {
    State* s = host_of(fp);
    if (s == nullptr || editp != s) return nullptr;
    const bool in_window = s->in_func_proc && n >= s->processed - 1 && n <= s->processed + 1;
    if (!s->cache_ready || !in_window || n < 0 || n >= s->received) return nullptr;
    return s->input(n);
  }

  PIXEL_YC* input(int32_t n) { return inputs[n % INPUT_IMAGES].data(); }

  void pad(PIXEL_YC* image) const { pad_image(image, max_w, max_h, frame_w, frame_h); }

  PluginModule plugin;
  int32_t max_w;
  int32_t max_h;
  int32_t frame_w;
  int32_t frame_h;
  std::vector<int32_t> track;
  std::vector<int32_t> check;
  ServiceTable services{};
  FILTER filter{};
  std::vector<PIXEL_YC> inputs[INPUT_IMAGES];  // frame n in inputs[n % INPUT_IMAGES]
  std::vector<PIXEL_YC> work[2];               // handed to func_proc as ycp_edit and ycp_temp
  int32_t received = 0;                        // frames pushed
  int32_t processed = 0;                       // frames handed to func_proc; the next one's index
  bool ended = false;
  bool started = false;
  bool cache_ready = false;
  bool in_func_proc = false;
  bool exchanged = false;       // by the last func_proc
  bool foreign_filter = false;  // a service was called with a FILTER not the host's
};

thread_local StandInHost::State* StandInHost::State::calling = nullptr;

StandInHost::StandInHost(PluginModule plugin, int32_t max_w, int32_t max_h, int32_t frame_w, int32_t frame_h) {
  if (frame_w < 1 || frame_h < 1 || frame_w > max_w || frame_h > max_h) {
    throw HostError("a frame of " + std::to_string(frame_w) + "x" + std::to_string(frame_h) +
                    " does not fit an image area of " + std::to_string(max_w) + "x" + std::to_string(max_h));
  }
  state_ = std::make_unique<State>(std::move(plugin), max_w, max_h, frame_w, frame_h);
}

StandInHost::~StandInHost() {
  if (state_ == nullptr) return;
  try {
    stop();
  } catch (const HostError&) {
    // A plug-in that misbehaves on the way out cannot be reported from here.
  }
}

const FILTER_DLL& StandInHost::descriptor() const { return state_->plugin.descriptor(); }

void StandInHost::set_track(int index, int32_t value) {
  const FILTER_DLL& d = descriptor();
  if (index < 0 || index >= d.track_n) {
    throw HostError("no trackbar " + std::to_string(index) + " (the filter has " + std::to_string(d.track_n) + ")");
  }
  if (value < d.track_s[index] || value > d.track_e[index]) {
    throw HostError("trackbar " + std::to_string(index) + " takes " + std::to_string(d.track_s[index]) + " to " +
                    std::to_string(d.track_e[index]) + ", not " + std::to_string(value));
  }
  state_->track[static_cast<size_t>(index)] = value;
}

int32_t StandInHost::track(int index) const {
  if (index < 0 || index >= descriptor().track_n) throw HostError("no trackbar " + std::to_string(index));
  return state_->track[static_cast<size_t>(index)];
}

bool StandInHost::start() {
  State& s = *state_;
  if (s.started) throw HostError("the filter is already started");
  const filter_init_fn init = descriptor().func_init;
  State::Callback callback(s);
  const int32_t result = init != nullptr ? init(&s.filter) : 1;
  callback.check("func_init");
  s.started = result == 1;
  return s.started;
}

bool StandInHost::stop() {
  State& s = *state_;
  if (!s.started) return true;
  s.started = false;
  const filter_exit_fn exit = descriptor().func_exit;
  State::Callback callback(s);
  const int32_t result = exit != nullptr ? exit(&s.filter) : 1;
  callback.check("func_exit");
  return result == 1;
}

PIXEL_YC* StandInHost::input_slot() { return state_->input(state_->received); }

void StandInHost::push_input() {
  State& s = *state_;
  if (s.ended) throw HostError("a frame pushed after the end of the clip");
  if (can_process()) throw HostError("a frame pushed while another waits to be processed");
  s.pad(s.input(s.received));
  ++s.received;
}

void StandInHost::end_input() { state_->ended = true; }

bool StandInHost::can_process() const {
  const State& s = *state_;
  return s.processed < s.received && (s.processed + 1 < s.received || s.ended);
}

int32_t StandInHost::process(const PIXEL_YC** output) {
  State& s = *state_;
  if (!can_process()) throw HostError("no frame is waiting to be processed");
  if (!s.started) throw HostError("the filter is not started");

  const int32_t n = s.processed;
  const PIXEL_YC* input = s.input(n);
  PIXEL_YC* const edit = s.work[0].data();
  PIXEL_YC* const temp = s.work[1].data();
  std::copy(input, input + s.work[0].size(), edit);
  FILTER_PROC_INFO info{};
  info.flag = 0;
  info.ycp_edit = edit;
  info.ycp_temp = temp;
  info.w = s.frame_w;
  info.h = s.frame_h;
  info.max_w = s.max_w;
  info.max_h = s.max_h;
  info.frame = n;
  info.frame_n = s.received;
  info.org_w = s.frame_w;
  info.org_h = s.frame_h;
  info.editp = &s;
  info.yc_size = static_cast<int32_t>(sizeof(PIXEL_YC));
  info.line_size = s.max_w * static_cast<int32_t>(sizeof(PIXEL_YC));

  const filter_proc_fn proc = descriptor().func_proc;
  State::Callback callback(s);
  s.in_func_proc = true;
  const int32_t result = proc != nullptr ? proc(&s.filter, &info) : 1;
  s.in_func_proc = false;
  ++s.processed;
  callback.check("func_proc of frame " + std::to_string(n));

  const PIXEL_YC* image = input;  // a refused frame leaves the filter's input as it was
  s.exchanged = result != 0 && info.ycp_edit == temp;
  if (result != 0) {
    const bool own_images =
        (info.ycp_edit == edit && info.ycp_temp == temp) || (info.ycp_edit == temp && info.ycp_temp == edit);
    if (!own_images)
      throw HostError("frame " + std::to_string(n) + ": the filter returned images the host does not own");
    image = info.ycp_edit;
  }
  if (output != nullptr) *output = image;
  return result;
}

bool StandInHost::last_frame_exchanged() const { return state_->exchanged; }

int32_t StandInHost::max_w() const { return state_->max_w; }
int32_t StandInHost::max_h() const { return state_->max_h; }
int32_t StandInHost::frame_w() const { return state_->frame_w; }
int32_t StandInHost::frame_h() const { return state_->frame_h; }

}  // namespace host
