// The interactive frontends, each built only when its library is there.
#pragma once

#include <memory>

#include "host/palmtop_host.h"

namespace kw::host {

#ifdef KW_HAVE_TERM
// The terminal: the page in braille cells on the alternate screen.
std::unique_ptr<PalmtopHost> MakeTerminalHost(Model model);
#endif

#ifdef KW_HAVE_SDL
// A desktop window; `scale` 0 picks the largest integer factor that fits.
std::unique_ptr<PalmtopHost> MakeWindowHost(Model model, int scale);
// True when a display is there to open a window on.
bool WindowDisplayAvailable();
#endif

}  // namespace kw::host
