// Arrays placed against pages that no access may touch, so that a kernel that reads or writes one
// element past either end of an array faults at once, including from inline assembly, which no
// sanitizer sees into. A fault ends the checker with a line that names the array, the element, the
// call under way and the seed.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace checker {

// Where an array lies: its first element right after a guard page, or its last element right before
// one; `gap` floats between the array and that guard page (0: touching it) move the array off the
// page's 16-byte alignment. The floats of the gap and the rest of the array's pages hold a canary.
struct Placement {
  bool at_start;
  uint32_t gap;
};
std::string placement_name(Placement placement);

class GuardedArray {
 public:
  GuardedArray(const char* name, uint32_t count, Placement placement);
  ~GuardedArray();
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;

  float* data() const { return data_; }
  uint32_t size() const { return count_; }
  float& operator[](uint32_t i) { return data_[i]; }

  // Inputs are read-only while a kernel runs, so that a write into one faults as well.
  void set_read_only(bool read_only);

  // Every float of the array's pages outside the array still holds the canary.
  ::testing::AssertionResult untouched_outside() const;

  // Which element of this array an address falls on, guard pages included; false for an address
  // outside the array's pages and guards. Safe inside a signal handler.
  bool locate(uintptr_t address, long* element, bool* in_guard) const;
  const char* name() const { return name_; }
  bool read_only() const { return read_only_; }

 private:
  const char* name_;
  uint32_t count_;
  char* base_ = nullptr;   // first guard page
  size_t data_bytes_ = 0;  // between the two guard pages
  float* data_ = nullptr;
  bool read_only_ = false;
};

// Describes the call under way for the fault report, from construction to destruction.
class FaultContext {
 public:
  explicit FaultContext(const std::string& text);
  ~FaultContext();
  FaultContext(const FaultContext&) = delete;
  FaultContext& operator=(const FaultContext&) = delete;
};

// Makes every fault (an access outside the arrays, a write into an input, an instruction the
// processor lacks) print where it happened and end the program; once, before the first test.
void install_fault_reporter(uint64_t seed);

}  // namespace checker
