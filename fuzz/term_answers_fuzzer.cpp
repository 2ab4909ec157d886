// Fuzz target: the terminal's answers to KW's questions, and the picture's
// place in a terminal of the size they claim.
//
// The answers are read in pieces cut where the input's first byte says, as
// they come from a terminal; every byte is taken as an answer or as typed,
// none twice, and the picture fitted to any claimed size stays the page at
// its scale, padded to at most one bounded cell.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/term/term_graphics.h"
#include "frontends/term/term_query.h"
#include "fuzz_support.h"

namespace term = kw::host::term;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = 1 + data[0] % 16;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  term::TerminalAnswers answers;
  std::string pending;
  for (size_t at = 0; at < bytes.size(); at += cut) {
    pending += bytes.substr(at, cut);
    size_t used = term::ReadTerminalAnswers(pending, &answers);
    KW_FUZZ_CHECK(used <= pending.size());
    pending.erase(0, used);
  }
  KW_FUZZ_CHECK(answers.typed.size() <= bytes.size());
  for (int cols : {1, 80, 65535}) {
    for (int rows : {2, 24, 65535}) {
      for (term::Graphics g : {term::Graphics::Sixel, term::Graphics::Kitty, term::Graphics::Iterm}) {
        term::PixelLayout l = term::FitPixels(g, cols, rows, answers.cell_width, answers.cell_height);
        KW_FUZZ_CHECK(l.scale >= 0 && l.scale <= term::kMaxPixelScale);
        KW_FUZZ_CHECK(l.image_width <= 128 * l.scale + term::kMaxCellPixels);
        KW_FUZZ_CHECK(l.image_height <= 240 * l.scale + term::kMaxCellPixels);
      }
    }
  }
  return 0;
}
