// The PC's own keys and the mouse as the reader's keys for the same action,
// for both frontends' key tables.
#pragma once

#include "machine/keys.h"

namespace kw::host {

// PC scan codes * 256 of the paging keys.
inline constexpr KeyCode kPcHome = 0x4700;
inline constexpr KeyCode kPcPgUp = 0x4900;
inline constexpr KeyCode kPcEnd = 0x4F00;
inline constexpr KeyCode kPcPgDn = 0x5100;

// The reader's keys: the next page (space), the previous page (Left), the
// first page ('-') and the last known page ('+').
inline constexpr KeyCode kNextPageKey = kKeySpace;
inline constexpr KeyCode kPreviousPageKey = kKeyLeft;
inline constexpr KeyCode kFirstPageKey = '-';
inline constexpr KeyCode kLastPageKey = '+';

// PgDn gives the next page, PgUp the previous page, Home the first page, End
// the last known page; every other code stays as it is.
constexpr KeyCode ReaderKeyFor(KeyCode pc_key) {
  switch (pc_key) {
    case kPcPgDn: return kNextPageKey;
    case kPcPgUp: return kPreviousPageKey;
    case kPcHome: return kFirstPageKey;
    case kPcEnd: return kLastPageKey;
    default: return pc_key;
  }
}

// The mouse wheel: a notch towards the user (`notches` < 0, scrolling down)
// gives the next page, away from the user (> 0) the previous page; 0 none.
constexpr KeyCode WheelKey(int notches) {
  return notches < 0 ? kNextPageKey : notches > 0 ? kPreviousPageKey : 0;
}

// A click at page pixel (px, py): the right half of the page gives the next
// page, the left half the previous page; outside the page none.
constexpr KeyCode ClickKey(int px, int py, int page_width, int page_height) {
  if (px < 0 || py < 0 || px >= page_width || py >= page_height) return 0;
  return px >= page_width / 2 ? kNextPageKey : kPreviousPageKey;
}

}  // namespace kw::host
