// The list for choosing the text font by its file name.
#pragma once

#include <cstdint>

namespace kw {

// Shows the configured text fonts; returns the chosen index or -1 when the
// list was cancelled. Changes nothing.
int16_t SelectTextFont();
// SelectTextFont, and a chosen index becomes CurrentTextFont.
int16_t ChooseTextFont();

}  // namespace kw
