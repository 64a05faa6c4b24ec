/*
 * Evaluates a sum of two to four products in a chosen bracketing and a chosen arithmetic, so that
 * a result can be matched to the order and unit that produced it. all_orders lists the
 * bracketings, sum_in_order computes one of them and order_name spells it out. The helpers round
 * each partial sum to the type in which the arithmetic keeps it, and combine fixes only the order
 * of the additions.
 */
#include "tests/kernels/summation_orders.h"

#include "tests/kernels/machine_state.h"

namespace checker {

namespace {

// Each step goes through memory: on the x87 unit a value left in a register keeps more bits.
float to_single(double value) {
  volatile float f = static_cast<float>(value);
  return f;
}

double to_double(double value) {
  volatile double d = value;
  return d;
}

long double to_extended(long double value) {
  volatile long double e = value;
  return e;
}

// Two 24-bit significands multiply to at most 48 bits, which fit in the 53 of a double, so nothing
// is rounded here.
double exact_product(const Term& term, const float* inputs) {
  return static_cast<double>(term.coefficient) * static_cast<double>(inputs[term.input]);
}

// Adds the terms as `add` does, in the order's bracketing; T is the type the partial sums live in.
template <typename T, typename Add>
T combine(const T* value, SumOrder order, uint32_t count, Add add) {
  const uint8_t* l = order.leaf;
  if (count == 2) return add(value[l[0]], value[l[1]]);
  if (count == 3) return add(add(value[l[0]], value[l[1]]), value[l[2]]);
  if (order.pairs) return add(add(value[l[0]], value[l[1]]), add(value[l[2]], value[l[3]]));
  return add(add(add(value[l[0]], value[l[1]]), value[l[2]]), value[l[3]]);
}

}  // namespace

std::vector<SumOrder> all_orders(uint32_t count) {
  // Swapping the two operands of an addition does not change the sum, so two terms have one order
  // and three terms have three, one for each term that can come last.
  if (count == 2) return {{false, {0, 1, 0, 0}}};
  if (count == 3) return {{false, {0, 1, 2, 0}}, {false, {0, 2, 1, 0}}, {false, {1, 2, 0, 0}}};
  std::vector<SumOrder> orders;
  // Six choices of the first pair times two orders of the rest give 12 chains, and the three
  // pairings below make 15. For a = 0 and b = 2 the rest is 1 and 3, giving ((t0 + t2) + t1) + t3
  // and ((t0 + t2) + t3) + t1.
  for (uint8_t a = 0; a < 4; ++a) {
    for (uint8_t b = a + 1; b < 4; ++b) {
      uint8_t rest[2];
      int r = 0;
      for (uint8_t t = 0; t < 4; ++t) {
        if (t != a && t != b) rest[r++] = t;
      }
      orders.push_back({false, {a, b, rest[0], rest[1]}});
      orders.push_back({false, {a, b, rest[1], rest[0]}});
    }
  }
  orders.push_back({true, {0, 1, 2, 3}});
  orders.push_back({true, {0, 2, 1, 3}});
  orders.push_back({true, {0, 3, 1, 2}});
  return orders;
}

bool same_order(SumOrder a, SumOrder b, uint32_t count) {
  if (count == 2) return true;
  if (a.pairs != b.pairs) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (a.leaf[i] != b.leaf[i]) return false;
  }
  return true;
}

float sum_in_order(const OutputSum& sum, const float* inputs, SumOrder order, Arithmetic arithmetic) {
  switch (arithmetic) {
    case Arithmetic::x87: {
      // Must be in place before the first operation; it lasts until the return, after the final
      // rounding to single.
      const DoublePrecision precision;
      double products[4];
      for (uint32_t i = 0; i < sum.count; ++i) products[i] = exact_product(sum.terms[i], inputs);
      return to_single(combine(products, order, sum.count, [](double a, double b) { return to_double(a + b); }));
    }
    case Arithmetic::single: {
      // A sum of two floats formed at 53 or 64 bits and then rounded to single precision is the
      // single-precision sum: the second rounding cannot move it.
      float products[4];
      // Here the products are rounded to single before any addition, unlike in the other two
      // cases, where only the total is.
      for (uint32_t i = 0; i < sum.count; ++i) products[i] = to_single(exact_product(sum.terms[i], inputs));
      return combine(products, order, sum.count,
                     [](float a, float b) { return to_single(static_cast<double>(a) + static_cast<double>(b)); });
    }
    case Arithmetic::extended: {
      const ExtendedPrecision precision;
      long double products[4];
      for (uint32_t i = 0; i < sum.count; ++i) {
        products[i] =
            static_cast<long double>(sum.terms[i].coefficient) * static_cast<long double>(inputs[sum.terms[i].input]);
      }
      const long double total =
          combine(products, order, sum.count, [](long double a, long double b) { return to_extended(a + b); });
      volatile float f = static_cast<float>(total);
      return f;
    }
  }
  return 0.0f;
}

std::string order_name(SumOrder order, uint32_t count) {
  auto t = [&](int i) { return "t" + std::to_string(order.leaf[i]); };
  if (count == 2) return t(0) + " + " + t(1);
  if (count == 3) return "(" + t(0) + " + " + t(1) + ") + " + t(2);
  if (order.pairs) return "(" + t(0) + " + " + t(1) + ") + (" + t(2) + " + " + t(3) + ")";
  return "((" + t(0) + " + " + t(1) + ") + " + t(2) + ") + " + t(3);
}

}  // namespace checker
