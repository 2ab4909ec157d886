// The interactive frontends' modules: their names and entry points, for the
// launcher to load them by.
#pragma once

#include "host/palmtop_host.h"

// The interactive frontends live in loadable modules beside the kw binary
// (kw-term.so, kw-sdl.so), so that a headless run loads none of their
// libraries. The launcher opens a module only when its frontend is chosen and
// finds it through the module's one entry point below. A module takes the
// host layer and the program from the kw executable itself (it is linked with
// its symbols exported), so there is one copy of each.

namespace kw::host {

// Names of the modules and their entry points, for the launcher's lookup.
inline constexpr char kTerminalModule[] = "kw-term.so";
inline constexpr char kTerminalEntry[] = "kw_make_terminal_host";
inline constexpr char kWindowModule[] = "kw-sdl.so";
inline constexpr char kWindowMakeEntry[] = "kw_make_window_host";
inline constexpr char kWindowAvailableEntry[] = "kw_window_display_available";

// The terminal: the page in braille cells on the alternate screen. Reads keys
// from standard input and draws on standard output (both a UTF-8 terminal).
// `graphics` chooses how the page is drawn: "auto" (or none: the environment
// variable KW_TERM_GRAPHICS, else "auto") asks the terminal and uses its
// graphics protocol (kitty, sixel) when it answers, else braille; "sixel",
// "kitty", "iterm" and "braille" force one. Returns a host the caller owns
// (delete), or none when the terminal cannot be used (the reason is on
// stderr).
using MakeTerminalHostFn = PalmtopHost* (*)(Model model, const char* graphics);


// A desktop window; `scale` 0 picks the largest integer factor that fits the
// screen (or the factor in the environment variable KW_SCALE when set).
// Returns a host the caller owns (delete), or none when no window can be
// opened (the reason is on stderr).
using MakeWindowHostFn = PalmtopHost* (*)(Model model, int scale);
// True when a display is there to open a window on.
using WindowDisplayAvailableFn = bool (*)();

}  // namespace kw::host

// The modules' entry points, of the types above.
extern "C" {
kw::host::PalmtopHost* kw_make_terminal_host(kw::host::Model model, const char* graphics);
kw::host::PalmtopHost* kw_make_window_host(kw::host::Model model, int scale);
bool kw_window_display_available();
}
