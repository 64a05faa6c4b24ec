// Exact models of the four transform operations, one per operation and kernel: every output as its
// terms (a coefficient times an input) in the order the kernel adds them, and the precision it adds
// them in. Evaluating a model gives the kernel's output bit for bit.
//
// Inputs are numbered as one list: the column x[0..n-1] (dwt_forward, dwt_odd_low), the low band
// followed by the detail band (dwt_inverse), or the low band alone (dwt_low_rebuild).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace checker {

enum class Transform { forward, inverse, odd_low, low_rebuild };
constexpr Transform TRANSFORMS[] = {Transform::forward, Transform::inverse, Transform::odd_low, Transform::low_rebuild};

const char* operation_name(Transform op);  // "dwt_forward", ...
uint32_t input_count(Transform op, uint32_t n);
uint32_t output_count(Transform op, uint32_t n);
// "x[5]", "low[3]" or "high[239]".
std::string input_name(Transform op, uint32_t n, uint32_t input);

// x87: exact products, every partial sum rounded to double precision, the sum rounded once to single
// precision (the x87 unit at 53-bit precision, or doubles on any other unit). single: every product
// and every partial sum rounded to single precision (an SSE or 3DNow! lane). extended: as x87 with
// partial sums at 64-bit precision, the x87 unit's own; no kernel has it, the checker tells it apart.
enum class Arithmetic : uint8_t { x87, single, extended };
const char* arithmetic_name(Arithmetic arithmetic);

struct Term {
  float coefficient;
  uint32_t input;
};

// ((t0 + t1) + t2) + t3, or t0 + t1.
struct OutputSum {
  Term terms[4];
  uint32_t count;
  Arithmetic arithmetic;
};

// The kernel's arithmetic in the order of its additions.
float evaluate(const OutputSum& sum, const float* inputs);
// "((h3*x[3] + h1*x[1]) + h2*x[2]) + h0*x[0], partial sums in double precision"
std::string describe(Transform op, uint32_t n, const OutputSum& sum);

struct TransformModel {
  const char* kernel;                             // the kernel whose arithmetic it states
  std::vector<OutputSum> (*outputs)(uint32_t n);  // one sum per output element
  std::vector<uint32_t> lengths;                  // column lengths n that meet the kernel's requirements
  bool aligned_input;                             // the first input array must begin on a 16-byte boundary
  bool aligned_output;
};

// The model of the kernel that each variant runs for the operation.
const TransformModel& transform_model(Transform op, int32_t variant);

}  // namespace checker
