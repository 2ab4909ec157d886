// What the terminal frontend draws: the page as braille cells, and the output
// that brings a terminal up to date with the display memory. No I/O here.
#pragma once

#include <cstdint>
#include <string>

namespace kw::host::term {

// The page in cells: 2 x 4 pixels a cell, 64 x 60 cells.
constexpr int kCellCols = 64;
constexpr int kCellRows = 60;

// Braille dot bits (0..255) of cell (cx, cy), cx 0..63 across the page and cy
// 0..59 down it: bit 0..2 the left column's top three pixels, bit 3..5 the
// right column's, bit 6 and 7 the bottom pixel of the left and right column
// (the order of Unicode's braille patterns, U+2800 + bits). A raised dot is ink.
uint8_t BrailleDots(const uint8_t* vram, int cx, int cy);

// True when a cell of these dots is drawn in reverse video with the
// complementary dots: more than half of its pixels are ink, or half of them
// and the cell on its left is reversed (so that a stroke in an inverted line
// stays a stroke).
bool ShownReversed(uint8_t dots, bool left_reversed);

// Appends the UTF-8 form of braille pattern U+2800 + dots (three bytes).
void AppendBraille(std::string& out, uint8_t dots);

// The text shown instead of the page when the terminal has fewer than 64
// columns or 60 rows (and no graphics that fit): it names both sizes, how to
// get a fitting one, and that keys wait meanwhile.
std::string TooSmallMessage(int cols, int rows);

// What the terminal shows. Render returns the escape sequences and characters
// that turn the screen the previous Render left into the page of a display
// memory: everything the first time and after Invalidate or a change of size,
// afterwards only the cells that changed.
class TermCanvas {
 public:
  // `colour`: draw the page in LCD-like colours (dark ink on pale green).
  explicit TermCanvas(bool colour) : colour_(colour) {}

  // Forgets what is on the screen (it was cleared or scrolled by someone else).
  void Invalidate() { valid_ = false; }

  // Output for a terminal of cols x rows: the page centred in it, or the
  // too-small message when it does not fit. Empty when nothing changed.
  std::string Render(const uint8_t* vram, int cols, int rows);

 private:
  // The too-small message for a terminal of cols x rows, from a cleared screen.
  std::string MessageOutput(int cols, int rows);
  // The page centred in cols x rows: all of it after the screen was cleared,
  // else the cells that changed.
  std::string PageOutput(const uint8_t* vram, int cols, int rows);

  bool colour_;
  bool valid_ = false;
  bool showing_message_ = false;
  int cols_ = 0;
  int rows_ = 0;
  uint16_t cells_[kCellRows][kCellCols] = {};  // dots shown, kReversedCell
};

}  // namespace kw::host::term
