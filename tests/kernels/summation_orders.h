// The ways of adding the terms of one output: every bracketing and order of the additions, up to the
// order of the two operands of each addition, which never changes a floating-point sum. Four terms
// can be added in 15 ways, three in 3, two in 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kernels/transform_models.h"

namespace checker {

struct SumOrder {
  bool pairs;       // (l0 + l1) + (l2 + l3) rather than ((l0 + l1) + l2) + l3
  uint8_t leaf[4];  // positions of the terms in the output's sum
};

// ((t0 + t1) + t2) + t3: the order a model states.
constexpr SumOrder STATED_ORDER{false, {0, 1, 2, 3}};

std::vector<SumOrder> all_orders(uint32_t count);

bool same_order(SumOrder a, SumOrder b, uint32_t count);

// The output's terms added in the given order and precision.
float sum_in_order(const OutputSum& sum, const float* inputs, SumOrder order, Arithmetic arithmetic);

// "((t0 + t2) + t1) + t3", by the positions of the terms in the stated order.
std::string order_name(SumOrder order, uint32_t count);

}  // namespace checker
