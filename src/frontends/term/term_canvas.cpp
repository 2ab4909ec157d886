#include "frontends/term/term_canvas.h"

#include <cstdio>

#include "frontends/frontend_modules.h"
#include "machine/video.h"

namespace kw::host::term {

namespace {

// Dot bit of the pixel at column dx (0, 1), row dy (0..3) of a cell.
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Dark ink on a pale green background, from the 256-colour palette.
constexpr const char* kLcdColours = "\x1b[38;5;236;48;5;151m";
constexpr const char* kPlain = "\x1b[0m";
constexpr const char* kReverse = "\x1b[7m";
constexpr const char* kNotReverse = "\x1b[27m";
// Marks a cell shown in reverse video, above its eight dots.
constexpr uint16_t kReversedCell = 0x100;
constexpr const char* kClear = "\x1b[0m\x1b[2J\x1b[H";

void MoveTo(std::string& out, int row, int col) {  // 1-based
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col);
  out += buf;
}

// Appends `text` at the top left, wrapped at blanks to `cols` columns, in at
// most `rows` rows (at least one of each).
void AppendWrapped(std::string& out, const std::string& text, int cols, int rows) {
  int width = cols > 0 ? cols : 1;
  int row = 1;
  size_t pos = 0;
  while (pos < text.size() && row <= (rows > 0 ? rows : 1)) {
    size_t len = text.size() - pos;
    if (len > static_cast<size_t>(width)) {
      len = static_cast<size_t>(width);
      size_t space = text.rfind(' ', pos + len);
      if (space != std::string::npos && space > pos) len = space - pos;
    }
    MoveTo(out, row++, 1);
    out.append(text, pos, len);
    pos += len;
    while (pos < text.size() && text[pos] == ' ') ++pos;
  }
}

// What each cell of cell row `cy` shows: its dots, or in reverse video
// (kReversedCell) the complementary dots, so that light strokes on a dark
// field (a status line, a highlighted entry) read as strokes. The pixels shown
// are the same either way.
void ShownRow(const uint8_t* vram, int cy, uint16_t row[kCellCols]) {
  bool left_reversed = false;
  for (int cx = 0; cx < kCellCols; ++cx) {
    uint8_t dots = BrailleDots(vram, cx, cy);
    left_reversed = ShownReversed(dots, left_reversed);
    row[cx] = left_reversed ? static_cast<uint16_t>(kReversedCell | static_cast<uint8_t>(~dots)) : dots;
  }
}

// Appends cells first..last of `row`, switching reverse video on and off as
// they need; `reversed` is whether it is on, before and after.
void AppendCells(std::string& out, const uint16_t row[kCellCols], int first, int last, bool* reversed) {
  for (int cx = first; cx <= last; ++cx) {
    bool reverse = (row[cx] & kReversedCell) != 0;
    if (reverse != *reversed) {
      out += reverse ? kReverse : kNotReverse;
      *reversed = reverse;
    }
    AppendBraille(out, static_cast<uint8_t>(row[cx]));
  }
}

}  // namespace

uint8_t BrailleDots(const uint8_t* vram, int cx, int cy) {
  uint8_t dots = 0;
  for (int dy = 0; dy < 4; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      if (PageInk(vram, cx * 2 + dx, cy * 4 + dy)) dots |= kDotBit[dy][dx];
    }
  }
  return dots;
}

void AppendBraille(std::string& out, uint8_t dots) {
  // U+2800 + dots = 0x2800..0x28FF: 1110 0010, 10 1000dd, 10 dddddd.
  out += static_cast<char>(0xE2);
  out += static_cast<char>(0xA0 | (dots >> 6));
  out += static_cast<char>(0x80 | (dots & 0x3F));
}

bool ShownReversed(uint8_t dots, bool left_reversed) {
  int ink = __builtin_popcount(dots);
  return ink > 4 || (ink == 4 && left_reversed);
}

std::string TooSmallMessage(int cols, int rows) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "KW needs a terminal of at least %d x %d characters to show the page; "
                "this one is %d x %d. Enlarge the window or choose a smaller font, "
                "or use a terminal with sixel or kitty graphics (xterm -ti vt340, kitty, "
                "foot, WezTerm), which shows the page in pixels. "
                "Keys typed now wait until the page shows.",
                kCellCols, kCellRows, cols, rows);
  return buf;
}

std::string TermCanvas::Render(const uint8_t* vram, int cols, int rows) {
  if (cols != cols_ || rows != rows_) {
    valid_ = false;
    cols_ = cols;
    rows_ = rows;
  }
  std::string out;
  if (cols < kCellCols || rows < kCellRows) {
    if (!valid_ || !showing_message_) out = MessageOutput(cols, rows);
  } else {
    out = PageOutput(vram, cols, rows);
  }
  valid_ = true;
  return out;
}

std::string TermCanvas::MessageOutput(int cols, int rows) {
  std::string out = kClear;
  AppendWrapped(out, TooSmallMessage(cols, rows), cols, rows);
  showing_message_ = true;
  return out;
}

std::string TermCanvas::PageOutput(const uint8_t* vram, int cols, int rows) {
  std::string out;
  bool full = !valid_ || showing_message_;
  if (full) out += kClear;
  showing_message_ = false;
  int top = (rows - kCellRows) / 2 + 1;
  int left = (cols - kCellCols) / 2 + 1;
  bool coloured = false;
  bool reversed = false;
  for (int cy = 0; cy < kCellRows; ++cy) {
    uint16_t row[kCellCols];
    ShownRow(vram, cy, row);
    // Each run of changed cells is written after a move to its first cell;
    // the cells between runs are left as they are.
    int cx = 0;
    while (cx < kCellCols) {
      if (!full && row[cx] == cells_[cy][cx]) {
        ++cx;
        continue;
      }
      int first = cx;
      while (cx < kCellCols && (full || row[cx] != cells_[cy][cx])) ++cx;
      int last = cx - 1;
      MoveTo(out, top + cy, left + first);
      if (!coloured) {
        out += colour_ ? kLcdColours : kPlain;
        coloured = true;
        reversed = false;
      }
      AppendCells(out, row, first, last, &reversed);
      for (int i = first; i <= last; ++i) cells_[cy][i] = row[i];
    }
  }
  if (coloured) out += kPlain;
  return out;
}

}  // namespace kw::host::term
