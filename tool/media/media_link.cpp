/*
 * Hands timings and packets from one thread to another through two queues under one mutex; packets
 * still queued at the end are freed here.
 */
#include "tool/media/media_link.h"

#include <stdexcept>

namespace tool {

MediaLink::~MediaLink() {
  for (AVPacket* packet : packets_) av_packet_free(&packet);
}

void MediaLink::push_timing(const FrameTiming& timing) {
  std::lock_guard<std::mutex> lock(mutex_);
  timings_.push_back(timing);
}

FrameTiming MediaLink::pop_timing() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (timings_.empty()) throw std::logic_error("a frame written that was never read");
  const FrameTiming timing = timings_.front();
  timings_.pop_front();
  return timing;
}

void MediaLink::push_packet(AVPacket* packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.push_back(packet);
}

std::vector<AVPacket*> MediaLink::take_packets() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<AVPacket*> taken;
  // The swap empties the queue, so the destructor cannot free packets the caller now owns.
  taken.swap(packets_);
  return taken;
}

}  // namespace tool
