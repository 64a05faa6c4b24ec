// Exact models of the detail suppression, one per kernel: which coefficients of the detail band
// become +0.0 for the limits a, b and c. Both kernels test the same windows of five coefficients with
// the same magnitudes; they differ in how a zero takes part in a sign condition.
#pragma once

#include <cstdint>
#include <vector>

namespace checker {

struct SuppressModel {
  const char* kernel;
  // The detail band afterwards, from the band on entry.
  std::vector<float> (*suppress)(const std::vector<float>& band, float a, float b, float c);
  std::vector<uint32_t> counts;  // band lengths that meet the kernel's requirements
  bool aligned;                  // the detail band and line0 must begin on 16-byte boundaries
  bool fills_slots;              // writes each limit four times into its broadcast slot
};

const SuppressModel& suppress_model(int32_t variant);

}  // namespace checker
