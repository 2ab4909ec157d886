#include "program_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_FUZZ_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace kw::fuzz {
namespace {

// The blocks the program holds: an open-addressing table in static memory
// (the hooks run inside the allocator and must not allocate).
constexpr size_t kSlots = size_t{1} << 17;
struct Block {
  const void* ptr;
  bool array;
};
Block blocks[kSlots];
size_t held = 0;
bool noting = false;
bool releasing = false;

size_t SlotOf(const void* p) {
  uint64_t x = reinterpret_cast<uintptr_t>(p);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return static_cast<size_t>(x) & (kSlots - 1);
}

void Note(const void* p, bool array) {
  if (!noting || p == nullptr) return;
  if (held + 1 >= kSlots / 2) {
    std::fprintf(stderr, "program_memory: more than %zu blocks held\n", kSlots / 2);
    std::abort();
  }
  size_t i = SlotOf(p);
  while (blocks[i].ptr != nullptr) i = (i + 1) & (kSlots - 1);
  blocks[i] = {p, array};
  ++held;
}

// Forgets `p` if it is held; the entries after it move back into the gap so
// that every lookup still finds its entry.
void Forget(const void* p) {
  if (held == 0 || p == nullptr || releasing) return;
  size_t i = SlotOf(p);
  while (blocks[i].ptr != p) {
    if (blocks[i].ptr == nullptr) return;
    i = (i + 1) & (kSlots - 1);
  }
  blocks[i] = {nullptr, false};
  --held;
  for (size_t j = (i + 1) & (kSlots - 1); blocks[j].ptr != nullptr; j = (j + 1) & (kSlots - 1)) {
    const size_t home = SlotOf(blocks[j].ptr);
    // Moves back when its home lies cyclically at or before the gap.
    const bool moves = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (moves) {
      blocks[i] = blocks[j];
      blocks[j] = {nullptr, false};
      i = j;
    }
  }
}

#ifdef KW_FUZZ_HOOKS
void OnMalloc(const volatile void*, size_t) {}
void OnFree(const volatile void* p) { Forget(const_cast<const void*>(p)); }
const bool hooks_installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
#else
const bool hooks_installed = false;
#endif

void* Allocate(size_t size, bool array) noexcept {
  void* p = nullptr;
  try {
    p = array ? ::operator new[](size) : ::operator new(size);
  } catch (...) {
    return nullptr;
  }
  Note(p, array);
  return p;
}

}  // namespace

void BeginProgramRun() { noting = hooks_installed; }

size_t ReleaseProgramLeftovers() {
  noting = false;
  releasing = true;
  size_t released = 0;
  for (Block& b : blocks) {
    if (b.ptr == nullptr) continue;
    void* p = const_cast<void*>(b.ptr);
    const bool array = b.array;
    b = {nullptr, false};
    ++released;
    if (array) {
      ::operator delete[](p);
    } else {
      ::operator delete(p);
    }
  }
  held = 0;
  releasing = false;
  return released;
}

}  // namespace kw::fuzz

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return kw::fuzz::Allocate(size, false);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return kw::fuzz::Allocate(size, true);
}
