// Asking the terminal what it can show: its graphics protocols and the size
// of its character cells in pixels.
#pragma once

#include <string>

namespace kw::host::term {

// How the page is drawn in the terminal.
enum class Graphics { Braille, Sixel, Kitty, Iterm };

// "auto" and the names of Graphics ("braille", "sixel", "kitty", "iterm"):
// true with `*forced` set for a name, true with `*forced` unset ("auto" or
// empty: ask the terminal), false for anything else.
bool ParseGraphicsChoice(const std::string& text, bool* is_forced, Graphics* forced);
const char* GraphicsName(Graphics graphics);

// The questions, in the order sent: the kitty graphics protocol's query (a
// 1 x 1 image that is only checked, never shown), the size of a character
// cell in pixels (CSI 16 t) and of the text area (CSI 14 t), and the primary
// device attributes (CSI c), which every terminal answers, last, so that
// their answer closes the others.
extern const char kTerminalQuestions[];

// What the terminal answered.
struct TerminalAnswers {
  bool device_attributes = false;  // the answer to CSI c came (the end)
  bool sixel = false;              // it lists 4, sixel graphics
  bool kitty = false;              // the kitty query was answered OK
  int cell_width = 0;              // pixels of a character cell, 0 unknown
  int cell_height = 0;
  int area_width = 0;              // pixels of the text area, 0 unknown
  int area_height = 0;
  std::string typed;               // bytes that were no answer: keys typed meanwhile
};

// Reads the terminal's answers out of `bytes` into `answers`: every answer
// to the questions above is taken out, everything else is appended to
// `answers->typed`. `bytes` is all that came so far; an answer cut off at its
// end is left for more bytes: returns how many bytes were consumed.
size_t ReadTerminalAnswers(const std::string& bytes, TerminalAnswers* answers);

// The graphics to use: the forced choice, else kitty when it answered, sixel
// when it lists sixels, iTerm2's images when the environment says iTerm2 and
// braille otherwise.
Graphics ChooseGraphics(const TerminalAnswers& answers, bool is_forced, Graphics forced);

// Asks the terminal on `in`/`out` (a terminal in raw mode) and waits at most
// `timeout_ms` for the device attributes' answer.
TerminalAnswers AskTerminal(int in, int out, int timeout_ms);

}  // namespace kw::host::term
