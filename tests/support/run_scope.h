// A run of the program that a test ends the way the process would end: the
// test host's Exit unwinds through the program proper, whose heap records
// are then gone with the "process". Allocations made inside the scope are
// therefore not reported as leaks by LeakSanitizer.
#pragma once

#if defined(__has_include)
#if __has_include(<sanitizer/lsan_interface.h>) && defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KW_HAVE_LSAN 1
#endif
#endif

namespace kw::testing {

class RunEndsWithExit {
 public:
  RunEndsWithExit() {
#ifdef KW_HAVE_LSAN
    __lsan_disable();
#endif
  }
  ~RunEndsWithExit() {
#ifdef KW_HAVE_LSAN
    __lsan_enable();
#endif
  }
  RunEndsWithExit(const RunEndsWithExit&) = delete;
  RunEndsWithExit& operator=(const RunEndsWithExit&) = delete;
};

}  // namespace kw::testing
