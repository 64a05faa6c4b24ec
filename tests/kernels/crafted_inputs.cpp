#include "tests/kernels/crafted_inputs.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "tests/common/float_bits.h"
#include "tests/kernels/random_bits.h"
#include "tests/kernels/summation_orders.h"

namespace checker {

namespace {

using test::bits_of;

// Values for the terms of one sum, in the order of its terms.
using TermValues = std::array<float, 4>;

float to_single(double value) {
  volatile float f = static_cast<float>(value);
  return f;
}

double product(float coefficient, float value) { return static_cast<double>(coefficient) * value; }

// The sum with its terms' inputs renumbered 0..count-1, so that values[t] feeds term t.
OutputSum local(const OutputSum& sum) {
  OutputSum s = sum;
  for (uint32_t t = 0; t < s.count; ++t) s.terms[t].input = t;
  return s;
}

// One candidate: mostly a large product, another that nearly cancels it (the closest of a few tries,
// in the precision the sum adds in) and small products of random binades, so that what a partial sum
// rounds away shows in the result; now and then every product in a binade of its own.
TermValues candidate(RandomBits& r, const OutputSum& sum) {
  const bool exact_sums = sum.arithmetic != Arithmetic::single;
  auto near = [&](uint32_t t, int binade) {  // a value whose product with term t's coefficient is near 2^binade
    return r.in_binade(r.coin(), binade - std::ilogb(sum.terms[t].coefficient));
  };
  const int top = static_cast<int>(r.below(12)) - 2;
  TermValues v{};
  if (sum.count == 2 || r.below(4) == 0) {
    for (uint32_t t = 0; t < sum.count; ++t) v[t] = near(t, top - static_cast<int>(r.below(exact_sums ? 40 : 16)));
    return v;
  }
  const uint32_t large = r.below(sum.count);
  const uint32_t cancelling = (large + 1 + r.below(sum.count - 1)) % sum.count;
  const float c_large = sum.terms[large].coefficient, c_cancelling = sum.terms[cancelling].coefficient;
  double best = INFINITY;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const float a = near(large, top);
    const float b = to_single(-product(c_large, a) / c_cancelling);
    // Two products of nearly equal magnitude and opposite sign: their sum is exact.
    const double residual = exact_sums ? product(c_large, a) + product(c_cancelling, b)
                                       : static_cast<double>(to_single(product(c_large, a))) +
                                             static_cast<double>(to_single(product(c_cancelling, b)));
    if (std::fabs(residual) < best) {
      best = std::fabs(residual);
      v[large] = a;
      v[cancelling] = b;
    }
  }
  for (uint32_t t = 0; t < sum.count; ++t) {
    if (t == large || t == cancelling) continue;
    v[t] = near(t, top - static_cast<int>(exact_sums ? 24 + r.below(20) : 2 + r.below(18)));
  }
  return v;
}

// Greedy: of each batch of candidates keep the one that tells the most of the remaining
// alternatives apart, until none remains. The seed is the sum's own coefficients and precision.
std::vector<TermValues> search_term_values(const OutputSum& sum) {
  const OutputSum s = local(sum);
  uint64_t seed = static_cast<uint64_t>(s.arithmetic) << 56 | s.count;
  for (uint32_t t = 0; t < s.count; ++t) seed = seed * 0x100000001b3ull ^ bits_of(s.terms[t].coefficient);
  RandomBits r(seed);
  std::vector<Alternative> remaining = alternatives(s);
  std::vector<TermValues> found;
  constexpr int BATCHES = 400, BATCH = 8;
  for (int batch = 0; batch < BATCHES && !remaining.empty(); ++batch) {
    TermValues best{};
    std::vector<bool> best_told;
    size_t best_count = 0;
    for (int i = 0; i < BATCH; ++i) {
      const TermValues v = candidate(r, s);
      const uint32_t model = bits_of(evaluate(s, v.data()));
      std::vector<bool> told(remaining.size());
      size_t count = 0;
      for (size_t a = 0; a < remaining.size(); ++a) {
        told[a] = bits_of(evaluate_alternative(s, remaining[a], v.data())) != model;
        count += told[a];
      }
      if (count > best_count) {
        best = v;
        best_told = told;
        best_count = count;
      }
    }
    if (best_count == 0) continue;
    found.push_back(best);
    std::vector<Alternative> left;
    for (size_t a = 0; a < remaining.size(); ++a) {
      if (!best_told[a]) left.push_back(remaining[a]);
    }
    remaining = left;
  }
  return found;
}

std::string sum_key(const OutputSum& sum) {
  std::string key(1, static_cast<char>('0' + static_cast<int>(sum.arithmetic)));
  for (uint32_t t = 0; t < sum.count; ++t) key += ":" + std::to_string(bits_of(sum.terms[t].coefficient));
  return key;
}

const std::vector<TermValues>& term_values(const OutputSum& sum) {
  static std::map<std::string, std::vector<TermValues>> searched;
  const std::string key = sum_key(sum);
  auto found = searched.find(key);
  if (found == searched.end()) found = searched.emplace(key, search_term_values(sum)).first;
  return found->second;
}

}  // namespace

bool has_distinct_inputs(const OutputSum& sum) {
  for (uint32_t a = 0; a < sum.count; ++a) {
    for (uint32_t b = a + 1; b < sum.count; ++b) {
      if (sum.terms[a].input == sum.terms[b].input) return false;
    }
  }
  return true;
}

std::vector<Alternative> alternatives(const OutputSum& sum) {
  std::vector<Alternative> result;
  const std::vector<SumOrder> orders = all_orders(sum.count);
  const std::vector<Arithmetic> arithmetics =
      sum.count == 2 ? std::vector<Arithmetic>{Arithmetic::x87, Arithmetic::single}
                     : std::vector<Arithmetic>{Arithmetic::x87, Arithmetic::single, Arithmetic::extended};
  for (size_t o = 0; o < orders.size(); ++o) {
    for (Arithmetic arithmetic : arithmetics) {
      if (arithmetic == sum.arithmetic && same_order(orders[o], STATED_ORDER, sum.count)) continue;
      result.push_back({static_cast<uint8_t>(o), arithmetic});
    }
  }
  return result;
}

float evaluate_alternative(const OutputSum& sum, Alternative alternative, const float* inputs) {
  return sum_in_order(sum, inputs, all_orders(sum.count)[alternative.order_index], alternative.arithmetic);
}

std::string alternative_name(const OutputSum& sum, Alternative alternative) {
  return order_name(all_orders(sum.count)[alternative.order_index], sum.count) + ", " +
         arithmetic_name(alternative.arithmetic);
}

bool equivalent(const OutputSum& a, const OutputSum& b) {
  if (a.count != b.count || a.arithmetic != b.arithmetic) return false;
  uint32_t position[4];  // where b's term t stands in a
  for (uint32_t t = 0; t < b.count; ++t) {
    position[t] = a.count;
    for (uint32_t u = 0; u < a.count; ++u) {
      if (a.terms[u].input == b.terms[t].input && bits_of(a.terms[u].coefficient) == bits_of(b.terms[t].coefficient)) {
        position[t] = u;
      }
    }
    if (position[t] == a.count) return false;
  }
  if (a.count == 2) return true;
  const bool same_first_pair = (position[0] == 0 && position[1] == 1) || (position[0] == 1 && position[1] == 0);
  return same_first_pair && position[2] == 2 && position[3] == 3;
}

std::vector<CraftedInput> crafted_inputs(Transform op, uint32_t n, const std::vector<OutputSum>& model) {
  std::vector<const std::vector<TermValues>*> values(model.size(), nullptr);
  size_t rounds = 0;
  for (size_t i = 0; i < model.size(); ++i) {
    if (!has_distinct_inputs(model[i])) continue;
    values[i] = &term_values(model[i]);
    rounds = std::max(rounds, values[i]->size());
  }
  std::vector<CraftedInput> columns;
  const uint32_t inputs = input_count(op, n);
  for (size_t round = 0; round < rounds; ++round) {
    const size_t first = columns.size();
    std::vector<std::vector<bool>> used;  // per column of this round: inputs already given a value
    for (size_t i = 0; i < model.size(); ++i) {
      if (values[i] == nullptr || values[i]->size() <= round) continue;
      const OutputSum& sum = model[i];
      size_t c = 0;
      for (; c < used.size(); ++c) {
        bool free = true;
        for (uint32_t t = 0; t < sum.count; ++t) free = free && !used[c][sum.terms[t].input];
        if (free) break;
      }
      if (c == used.size()) {
        used.emplace_back(inputs, false);
        columns.push_back({"crafted column " + std::to_string(round) + "." + std::to_string(c),
                           std::vector<float>(inputs, 0.0f),
                           {}});
      }
      CraftedInput& column = columns[first + c];
      for (uint32_t t = 0; t < sum.count; ++t) {
        used[c][sum.terms[t].input] = true;
        column.values[sum.terms[t].input] = (*values[i])[round][t];
      }
      column.targeted.push_back(static_cast<uint32_t>(i));
    }
  }
  return columns;
}

}  // namespace checker
