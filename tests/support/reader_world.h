// A started reader for tests of the reading view, the commands and the
// command loop: a TestHost with code fonts and a configuration on C:, run
// through the real start-up, and helpers that read the screen back.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "reader/bookmarks.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"
#include "shell/startup.h"
#include "support/fixture_font.h"
#include "support/test_host.h"

namespace kw::testing {

// Words "w0000", "w0001", ... ten to a line, lines ended by CR LF. In the
// 8-pixel code font every word takes 12 pixels with its space, so a line of
// the text window holds ten words and the lines of the file and of the page
// match.
inline std::string WordText(int words, int first = 0) {
  std::string out;
  char word[16];
  for (int i = 0; i < words; ++i) {
    std::snprintf(word, sizeof word, "w%04d", first + i);
    out += word;
    out += (i % 10 == 9 || i + 1 == words) ? "\r\n" : " ";
  }
  return out;
}

// A text of `paragraphs` one-word paragraphs ("p" and an empty line each):
// one line of the page apiece, so long texts of many pages stay small.
inline std::string ParagraphText(int paragraphs) {
  std::string out;
  for (int i = 0; i < paragraphs; ++i) out += "p\r\n\r\n";
  return out;
}

// The display bytes saved by a {vram:FILE} item.
inline std::vector<uint8_t> ReadVramFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The text on a frame's top edge between x0 and x1: the title, in the code
// font, with the edge's own bytes (0x08, corners) passed over.
inline std::string ReadTitleRow(const uint8_t* video, int y, int x0 = 0, int x1 = 128,
                                bool inverted = false) {
  std::string out;
  for (int x = x0; x < x1; ++x) {
    const uint8_t* p = kw::ScreenByte(const_cast<uint8_t*>(video), x, y);
    if (!p) break;
    uint8_t b = inverted ? static_cast<uint8_t>(~*p) : *p;
    if (b < 0x20 || b == 0xF8 || b == 0xFF) continue;
    out.push_back(static_cast<char>(b));
    ++x;
  }
  return out;
}

// The lines of a message box of `n` lines whose widest line has `widest`
// characters, drawn in the 8-pixel code font (two pixels a character): the
// box is centred, its client area inset 3 pixels and one title line.
inline std::vector<std::string> ReadBox(const uint8_t* video, int n, int widest,
                                        bool inverted = false) {
  int w = widest * 2 + 9;
  int x = 64 - w / 2;
  int h = n + 2;
  int y = 15 - h / 2;
  std::vector<std::string> lines;
  for (int k = 0; k < n; ++k) {
    lines.push_back(ReadCodeText(video, y + 1 + k, x + 3, x + 3 + widest * 2, inverted));
  }
  return lines;
}
// The title row of that box.
inline std::string ReadBoxTitle(const uint8_t* video, int n, int widest,
                                bool inverted = false) {
  int w = widest * 2 + 9;
  int h = n + 2;
  return ReadTitleRow(video, 15 - h / 2, 64 - w / 2, 64 - w / 2 + w, inverted);
}

// A TestHost on which the key kCloseKey stands for the user closing the
// window: the host then runs the program's quit handler, as the frontends do.
constexpr uint16_t kCloseKey = 0xFFFF;
class ClosableTestHost : public TestHost {
 protected:
  uint16_t WaitKey() override {
    uint16_t key = TestHost::WaitKey();
    if (key == kCloseKey) RequestQuit();
    return key;
  }
};

class ReaderWorld {
 public:
  // Font slot 0 is the 8-pixel code font (menus, titles, status line, text
  // font 0); slot 1 the 16-pixel one, configured as text font 1 when
  // `two_text_fonts`. `options` are further lines of the [Options] section.
  explicit ReaderWorld(const std::string& options = "SaveStatus=1\n",
                       bool two_text_fonts = true, const std::string& extra = "") {
    auto f8 = BuildFont(CodeFontDesign8(32, 126));
    auto f16 = BuildFont(CodeFontDesign16(32, 126));
    host.WriteFile("CODE8.FNT", std::string(f8.begin(), f8.end()));
    host.WriteFile("CODE16.FNT", std::string(f16.begin(), f16.end()));
    std::string cfg =
        "[Fonts]\r\nFont0=CODE8.FNT\r\nFont1=CODE16.FNT\r\n"
        "MenuFont=0\r\nTitleFont=0\r\nStatusFont=0\r\nTextFont0=0\r\n";
    if (two_text_fonts) cfg += "TextFont1=1\r\n";
    cfg += "[Options]\r\n" + options + extra;
    host.WriteFile("KW.cfg", cfg);
    ResetConfigForTesting();
    ResetFontTablesForTesting();
    LastMenuPos = 0;
    LastBookmarkPos = 0;
    char exe[] = "C:\\KW.EXE";
    char* argv[] = {exe, nullptr};
    Initialize(1, argv);
  }
  ~ReaderWorld() {
    FreeWindow(StatusWindow);
    StatusWindow = nullptr;
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    LastMenuPos = 0;
    LastBookmarkPos = 0;
  }

  // Opens C:\<name> as the open command does.
  TextView* Open(const char* dos_path, const char* title) {
    return OpenTextView(dos_path, 0, 0, 128, StatusWindow->FrameTop, false, title);
  }

  // Text drawn in the code font on byte column y of `video`.
  static std::string Row(const uint8_t* video, int y, int x0 = 0, int x1 = 128,
                         bool inverted = false) {
    return ReadCodeText(video, y, x0, x1, inverted);
  }
  std::string Row(int y, int x0 = 0, int x1 = 128, bool inverted = false) {
    return Row(host.vram(), y, x0, x1, inverted);
  }
  // Line k (from 0) of the text window's client area (framed window).
  std::string TextLine(int k) { return Row(1 + k, 3, 125); }
  // The first word on the page shown.
  std::string FirstWord() {
    std::string line = TextLine(0);
    return line.substr(0, line.find(' '));
  }
  // Status line n (0 or 1), shown inverted.
  static std::string StatusRow(const uint8_t* video, int n) {
    return ReadCodeText(video, 28 + n, 0, 128, true);
  }
  std::string StatusRow(int n) { return StatusRow(host.vram(), n); }

  // A host path for a screen dump, and the script item that writes it.
  std::string DumpPath(const std::string& name) const {
    return host.HostPath("") + "/" + name;
  }
  std::string Dump(const std::string& name) const { return "{vram:" + DumpPath(name) + "}"; }
  std::vector<uint8_t> Screen(const std::string& name) const {
    return ReadVramFile(DumpPath(name));
  }

  ClosableTestHost host;
};

}  // namespace kw::testing
