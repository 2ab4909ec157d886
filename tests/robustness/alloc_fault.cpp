// Replaceable nothrow operator new / new[] with failure injection.
#include "robustness/alloc_fault.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace kw::testing {
namespace {

struct Control {
  std::atomic<bool> armed;
  std::atomic<int> mode;   // AllocFaultMode, as int
  std::atomic<long> k;
  std::atomic<long> count;
  std::atomic<long> failures;
};

// One page shared with every child forked after its first use. Made before
// main() by the static initialiser below, so that a test never forks first.
Control* SharedControl() {
  static Control* control = [] {
    void* p = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return static_cast<Control*>(nullptr);
    return new (p) Control{};
  }();
  return control;
}
[[maybe_unused]] const Control* const kMadeEarly = SharedControl();

// True when this nothrow allocation is to fail.
bool CountAndDecide() {
  Control* c = SharedControl();
  if (c == nullptr) return false;
  if (!c->armed.load(std::memory_order_relaxed)) return false;
  int mode = c->mode.load(std::memory_order_relaxed);
  long n = c->count.fetch_add(1) + 1;
  long k = c->k.load(std::memory_order_relaxed);
  bool fail = (mode == static_cast<int>(AllocFaultMode::FailOne) && n == k) ||
              (mode == static_cast<int>(AllocFaultMode::FailFromOn) && n >= k);
  if (fail) c->failures.fetch_add(1);
  return fail;
}

void* Forward(std::size_t size, bool array) noexcept {
  try {
    return array ? ::operator new[](size) : ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void ArmAllocFaults(AllocFaultMode mode, long k) {
  Control* c = SharedControl();
  if (c == nullptr) return;
  c->armed = false;
  c->count = 0;
  c->failures = 0;
  c->k = k;
  c->mode = static_cast<int>(mode);
  c->armed = true;
}

void DisarmAllocFaults() {
  Control* c = SharedControl();
  if (c != nullptr) c->armed = false;
}

long NothrowAllocCount() {
  Control* c = SharedControl();
  return c ? c->count.load() : 0;
}

long NothrowAllocFailures() {
  Control* c = SharedControl();
  return c ? c->failures.load() : 0;
}

}  // namespace kw::testing

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (kw::testing::CountAndDecide()) return nullptr;
  return kw::testing::Forward(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (kw::testing::CountAndDecide()) return nullptr;
  return kw::testing::Forward(size, true);
}
