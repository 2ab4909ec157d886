/*
 * Finds out which graphics protocol a terminal has by writing questions to it and parsing the
 * replies out of its input. AskTerminal sends the questions and feeds what it reads to
 * ReadTerminalAnswers, which fills in the answers and puts other input, such as keys typed
 * meanwhile, into typed in its order of arrival. ChooseGraphics then picks a protocol, where a
 * forced choice from ParseGraphicsChoice overrides the answers.
 */
#include "frontends/term/term_query.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kw::host::term {

namespace {

constexpr char kEsc = '\x1b';

// The numbers of a CSI's parameters ("62;4;22" gives 62, 4, 22).
std::vector<int> Numbers(const std::string& params) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // The cap keeps a long run of digits from overflowing: the next step reaches at most
      // 1000009.
      if (value > 100000) value = 100000;
      any = true;
    } else if (c == ';') {
      // An empty parameter counts as 0 and keeps its place, so "4;;22" gives 4, 0, 22.
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  out.push_back(any ? value : 0);
  return out;
}

bool EnvironmentSaysIterm() {
  for (const char* name : {"TERM_PROGRAM", "LC_TERMINAL"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && std::strstr(value, "iTerm") != nullptr) return true;
  }
  return false;
}

}  // namespace

// The device attributes question (the last) must stay last: terminals answer in order and nearly
// all answer this one, so its reply ends the wait even when the others are ignored.
const char kTerminalQuestions[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t"
    "\x1b[14t"
    "\x1b[c";

bool ParseGraphicsChoice(const std::string& text, bool* is_forced, Graphics* forced) {
  *is_forced = false;
  // The forced value is left unwritten here, so callers may read it only when is_forced is true.
  if (text.empty() || text == "auto") return true;
  for (Graphics g : {Graphics::Braille, Graphics::Sixel, Graphics::Kitty, Graphics::Iterm}) {
    if (text == GraphicsName(g)) {
      *is_forced = true;
      *forced = g;
      return true;
    }
  }
  return false;
}

const char* GraphicsName(Graphics graphics) {
  switch (graphics) {
    case Graphics::Sixel: return "sixel";
    case Graphics::Kitty: return "kitty";
    case Graphics::Iterm: return "iterm";
    case Graphics::Braille: break;
  }
  return "braille";
}

// Returns how many bytes were used up. An unfinished sequence stops the parse at its Esc, and the
// caller must pass those bytes again with more input after them.
size_t ReadTerminalAnswers(const std::string& bytes, TerminalAnswers* answers) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc) {
      answers->typed += bytes[i++];
      continue;
    }
    if (i + 1 >= bytes.size()) return i;  // a lone Esc so far: wait for more
    char kind = bytes[i + 1];
    if (kind == '_') {
      // An application program command: the kitty protocol's answer.
      size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string::npos) return i;
      std::string body = bytes.substr(i + 2, end - i - 2);
      if (body.rfind("Gi=31", 0) == 0 && body.find(";OK") != std::string::npos) {
        answers->kitty = true;
      }
      i = end + 2;
      continue;
    }
    if (kind == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
      if (j >= bytes.size()) return i;
      char final = bytes[j];
      std::string params = bytes.substr(i + 2, j - i - 2);
      if (final == 'c' && !params.empty() && params[0] == '?') {
        answers->device_attributes = true;
        std::vector<int> n = Numbers(params.substr(1));
        // The first number is the terminal's class, not a feature, and is skipped: in "?62;4;22"
        // the 4 after it means sixel.
        for (size_t k = 1; k < n.size(); ++k) answers->sixel = answers->sixel || n[k] == 4;
      } else if (final == 't' && !params.empty()) {
        std::vector<int> n = Numbers(params);
        // Height comes before width: "6;16;8" is a cell 16 pixels high and 8 wide.
        if (n.size() == 3 && n[0] == 6) {
          answers->cell_height = n[1];
          answers->cell_width = n[2];
        } else if (n.size() == 3 && n[0] == 4) {
          answers->area_height = n[1];
          answers->area_width = n[2];
        } else {
          answers->typed.append(bytes, i, j + 1 - i);
        }
      } else {
        answers->typed.append(bytes, i, j + 1 - i);  // a key's sequence
      }
      i = j + 1;
      continue;
    }
    // Esc and one more byte, as Alt and a key send, pass through as typed; what follows is parsed
    // afresh.
    answers->typed.append(bytes, i, 2);
    i += 2;
  }
  return i;
}

Graphics ChooseGraphics(const TerminalAnswers& answers, bool is_forced, Graphics forced) {
  if (is_forced) return forced;
  if (answers.kitty) return Graphics::Kitty;
  if (answers.sixel) return Graphics::Sixel;
  if (EnvironmentSaysIterm()) return Graphics::Iterm;
  return Graphics::Braille;
}

// The terminal must not be in line mode (ICANON) meanwhile: the replies end in no newline, so read
// would not get them in time.
TerminalAnswers AskTerminal(int in, int out, int timeout_ms) {
  TerminalAnswers answers;
  const char* q = kTerminalQuestions;
  size_t left = sizeof kTerminalQuestions - 1;
  while (left > 0) {
    ssize_t n = write(out, q, left);
    if (n < 0 && errno == EINTR) continue;
    // With nothing learned, ChooseGraphics is left with a forced choice, the environment or
    // braille.
    if (n <= 0) return answers;
    q += n;
    left -= static_cast<size_t>(n);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string pending;
  while (!answers.device_attributes) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    int wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
    struct pollfd fd = {in, POLLIN, 0};
    // Less than a millisecond left is cut to 0, which would make poll return at once, so it waits
    // at least 1.
    int ready = poll(&fd, 1, wait < 1 ? 1 : wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) break;
    char buf[512];
    ssize_t n = read(in, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    // Only finished parts go: after "\x1b[?62;" the whole piece stays until a later read brings
    // "4c".
    pending.erase(0, ReadTerminalAnswers(pending, &answers));
  }
  answers.typed += pending;  // the rest of a cut-off sequence is the user's
  return answers;
}

}  // namespace kw::host::term
