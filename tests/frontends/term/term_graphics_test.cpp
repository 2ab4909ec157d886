// Terminal graphics: the terminal's answers read, the page's place in
// pixels, the kitty and iTerm2 images decoded and compared byte for byte
// with the display memory (kitty's chunks as its protocol allows them), and
// the real kw binary on a pseudo-terminal whose graphics answers are faked,
// its sixel or kitty image decoded and compared pixel for pixel with the
// display memory; no answer means braille.
#ifdef KW_HAVE_TERM
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <set>

#include "frontends/frontend_harness.h"
#include "frontends/term/term_graphics.h"
#include "frontends/term/term_query.h"

#ifdef KW_TEST_HAVE_SIXEL
#include <sixel/sixel.h>
#endif

namespace kw::host::e2e {
namespace {

using term::Graphics;
using term::TerminalAnswers;

TEST(TerminalAnswersTest, ReadsEachAnswerAndKeepsTypedKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool da, sixel, kitty;
    int cell_w, cell_h, area_w, area_h;
    std::string typed;
    size_t left;  // bytes not consumed (a cut-off answer)
  };
  const Case cases[] = {
      {"xterm vt340", "\x1b[6;16;8t\x1b[4;384;640t\x1b[?63;1;2;4;6;9;15;22c", true, true, false, 8,
       16, 640, 384, "", 0},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", true, false, true, 10, 20, 0, 0, "", 0},
      {"kitty refusing", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, 0, 0, 0,
       0, "", 0},
      {"no sixel", "\x1b[?1;2c", true, false, false, 0, 0, 0, 0, "", 0},
      {"4 as the class is no sixel", "\x1b[?4;6c", true, false, false, 0, 0, 0, 0, "", 0},
      {"keys typed meanwhile", "q\x1b[A\x1b[?62;4c x", true, true, false, 0, 0, 0, 0, "q\x1b[A x", 0},
      {"cut off", "\x1b[6;16", false, false, false, 0, 0, 0, 0, "", 6},
      {"lone Esc at the end", "a\x1b", false, false, false, 0, 0, 0, 0, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalAnswers a;
    size_t used = term::ReadTerminalAnswers(c.bytes, &a);
    EXPECT_EQ(c.bytes.size() - used, c.left);
    EXPECT_EQ(a.device_attributes, c.da);
    EXPECT_EQ(a.sixel, c.sixel);
    EXPECT_EQ(a.kitty, c.kitty);
    EXPECT_EQ(a.cell_width, c.cell_w);
    EXPECT_EQ(a.cell_height, c.cell_h);
    EXPECT_EQ(a.area_width, c.area_w);
    EXPECT_EQ(a.area_height, c.area_h);
    EXPECT_EQ(a.typed, c.typed);
  }
}

TEST(TerminalAnswersTest, ChoiceKittyThenSixelThenBraille) {
  TerminalAnswers both;
  both.kitty = both.sixel = true;
  TerminalAnswers sixel;
  sixel.sixel = true;
  TerminalAnswers none;
  unsetenv("TERM_PROGRAM");
  unsetenv("LC_TERMINAL");
  EXPECT_EQ(term::ChooseGraphics(both, false, Graphics::Braille), Graphics::Kitty);
  EXPECT_EQ(term::ChooseGraphics(sixel, false, Graphics::Braille), Graphics::Sixel);
  EXPECT_EQ(term::ChooseGraphics(none, false, Graphics::Braille), Graphics::Braille);
  EXPECT_EQ(term::ChooseGraphics(both, true, Graphics::Braille), Graphics::Braille);
  EXPECT_EQ(term::ChooseGraphics(none, true, Graphics::Sixel), Graphics::Sixel);
  bool forced = true;
  Graphics g = Graphics::Kitty;
  EXPECT_TRUE(term::ParseGraphicsChoice("auto", &forced, &g));
  EXPECT_FALSE(forced);
  EXPECT_TRUE(term::ParseGraphicsChoice("sixel", &forced, &g));
  EXPECT_TRUE(forced);
  EXPECT_EQ(g, Graphics::Sixel);
  EXPECT_FALSE(term::ParseGraphicsChoice("png", &forced, &g));
}

TEST(PixelLayoutTest, LargestWholeScaleThatFitsCentred) {
  struct Case {
    Graphics graphics;
    int cols, rows, cw, ch;
    int scale, left, top, block_cols, block_rows, image_h;
  };
  const Case cases[] = {
      // 80 x 24 cells of 8 x 16: 640 x 368 pixels above the last row.
      {Graphics::Sixel, 80, 24, 8, 16, 1, 33, 5, 16, 15, 240},
      // 100 x 50 cells of 8 x 16: 800 x 784: scale 3 (384 x 720).
      {Graphics::Sixel, 100, 50, 8, 16, 3, 27, 3, 48, 45, 720},
      {Graphics::Kitty, 100, 50, 8, 16, 3, 27, 3, 48, 45, 720},
      // 7 x 15 cells: the block 19 x 16 cells is 240 pixels tall, a
      // multiple of 6 in any case; 10 x 17 cells: 255 tall, 252 for sixel.
      {Graphics::Sixel, 40, 20, 10, 17, 1, 14, 3, 13, 15, 252},
      {Graphics::Kitty, 40, 20, 10, 17, 1, 14, 3, 13, 15, 255},
      // Too few pixels, or braille: none.
      {Graphics::Sixel, 20, 10, 8, 16, 0, 1, 1, 0, 0, 0},
      {Graphics::Braille, 100, 50, 8, 16, 0, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << term::GraphicsName(c.graphics) << " " << c.cols << "x"
                                      << c.rows << " cells of " << c.cw << "x" << c.ch);
    term::PixelLayout l = term::FitPixels(c.graphics, c.cols, c.rows, c.cw, c.ch);
    EXPECT_EQ(l.scale, c.scale);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.cols, c.block_cols);
    EXPECT_EQ(l.rows, c.block_rows);
    EXPECT_EQ(l.image_height, c.image_h);
    if (l.scale > 0) {
      EXPECT_GE(l.image_width, 128 * l.scale);
      EXPECT_GE(l.image_height, 240 * l.scale);
      EXPECT_LE(l.top + l.rows - 1, c.rows - 1) << "the last row stays free";
    }
  }
}

// The terminal's answers and size report are hostile input: whatever cell
// it claims, the picture is the page at the scale that fits, padded to no
// more than one (bounded) cell, and no size overflows.
TEST(PixelLayoutTest, HostileCellSizesGiveNoPictureLargerThanThePage) {
  struct Case {
    int cols, rows, cw, ch;
  };
  const Case cases[] = {
      {80, 24, 100000, 100000},  // a cell of 100000 x 100000 pixels answered
      {1, 2, 65535, 32767},      // a window of 65535 x 65535 pixels on 1 x 2 cells
      {65535, 65535, 100000, 100000},
      {65535, 65535, 1, 1},
  };
  for (Graphics graphics : {Graphics::Sixel, Graphics::Kitty, Graphics::Iterm}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << term::GraphicsName(graphics) << " " << c.cols << "x"
                                        << c.rows << " cells of " << c.cw << "x" << c.ch);
      term::PixelLayout l = term::FitPixels(graphics, c.cols, c.rows, c.cw, c.ch);
      ASSERT_LE(l.scale, term::kMaxPixelScale);
      EXPECT_LE(l.cell_width, term::kMaxCellPixels);
      EXPECT_LE(l.cell_height, term::kMaxCellPixels);
      EXPECT_LE(l.image_width, 128 * l.scale + term::kMaxCellPixels);
      EXPECT_LE(l.image_height, 240 * l.scale + term::kMaxCellPixels);
    }
  }
}

// ---------------------------------------------------------------------------
// Images read back from the terminal's output

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;    // 0xRRGGBB
  std::vector<uint8_t> alpha;   // kitty images only
  bool compressed = false;      // kitty: o=z
  std::string fault;            // kitty: what breaks the protocol's rules, empty when none
};

// Strict base64: false for a character outside the alphabet or padding
// anywhere but at the end.
bool Base64Decode(const std::string& in, std::string* out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (in.size() % 4 != 0) return false;
  size_t pad = 0;
  while (pad < 2 && pad < in.size() && in[in.size() - 1 - pad] == '=') ++pad;
  int bits = 0, acc = 0;
  for (size_t i = 0; i < in.size() - pad; ++i) {
    int v = value(in[i]);
    if (v < 0) return false;
    acc = ((acc << 6) | v) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

// The last complete kitty image (a=T, raw RGB or RGBA, maybe compressed) in
// `out`; no pixels when none. The payload is one base64 stream cut into
// chunks: each but the last a multiple of four characters without padding,
// none over 4096 (anything else is noted in `fault`).
Image LastKittyImage(const std::string& out) {
  Image img;
  size_t start = out.rfind("\x1b_Ga=T");
  if (start == std::string::npos) return img;
  std::string b64;
  int format = 32, width = 0, height = 0;
  size_t pos = start;
  for (int chunk = 0;; ++chunk) {
    size_t semi = out.find(';', pos);
    size_t end = out.find("\x1b\\", pos);
    if (end == std::string::npos) return img;
    std::string control = out.substr(pos + 3, (semi < end ? semi : end) - pos - 3);
    bool more = false;
    std::stringstream ss(control);
    std::string kv;
    while (std::getline(ss, kv, ',')) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos) continue;
      std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
      if (k == "f") format = std::atoi(v.c_str());
      if (k == "s") width = std::atoi(v.c_str());
      if (k == "v") height = std::atoi(v.c_str());
      if (k == "o") img.compressed = v == "z";
      if (k == "m") more = v == "1";
    }
    std::string data = semi < end ? out.substr(semi + 1, end - semi - 1) : "";
    std::string broken;
    if (data.size() > 4096) {
      broken = "is over 4096 characters";
    } else if (more && (data.size() % 4 != 0 || data.find('=') != std::string::npos)) {
      broken = "of " + std::to_string(data.size()) + " characters ends the stream";
    }
    // The first chunk that breaks the rules is named.
    if (img.fault.empty() && !broken.empty()) img.fault = "chunk " + std::to_string(chunk) + " " + broken + "; ";
    b64 += data;
    if (!more) break;
    pos = out.find("\x1b_G", end);
    if (pos == std::string::npos) return img;
  }
  std::string data;
  if (!Base64Decode(b64, &data)) {
    img.fault += "not base64; ";
    return img;
  }
  int bpp = format / 8;
  if (img.compressed) {
    std::string raw(static_cast<size_t>(width) * height * bpp, '\0');
    uLongf size = raw.size();
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                   reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK ||
        size != raw.size()) {
      img.fault += "not zlib data of the image's size; ";
      return img;
    }
    data = raw;
  }
  if ((format != 24 && format != 32) || data.size() != static_cast<size_t>(width) * height * bpp) {
    img.fault += "the pixels do not fill the image; ";
    return img;
  }
  img.width = width;
  img.height = height;
  for (int i = 0; i < width * height; ++i) {
    auto* p = reinterpret_cast<const unsigned char*>(data.data()) + i * bpp;
    img.rgb.push_back((p[0] << 16) | (p[1] << 8) | p[2]);
    img.alpha.push_back(bpp == 4 ? p[3] : 0xFF);
  }
  return img;
}

// Where an image with alpha differs from the display memory shown at `layout`:
// page pixel (px, py) the scale x scale block at (px * scale, py * scale),
// ink or paper, the rest of the image the frame colour, every pixel opaque.
// Empty when it is exact.
std::string ImageDifference(const Image& img, const std::string& vram, const term::PixelLayout& l) {
  if (!img.fault.empty()) return img.fault;
  if (img.width != l.image_width || img.height != l.image_height) return "another size";
  Page page = PageOf(vram);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      int px = x / l.scale, py = y / l.scale;
      uint32_t want = term::kPixelFrame;
      if (px < kPageW && py < kPageH) want = page[py * kPageW + px] ? term::kPixelInk : term::kPixelPaper;
      size_t i = static_cast<size_t>(y) * img.width + x;
      if (img.rgb[i] != want || img.alpha[i] != 0xFF) {
        if (wrong++ == 0) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "first at (%d, %d): %06X alpha %d, not %06X alpha 255", x, y,
                        img.rgb[i], img.alpha[i], want);
          first = buf;
        }
      }
    }
  }
  return wrong ? std::to_string(wrong) + " pixels differ, " + first : "";
}

// The last iTerm2 image in `out` (OSC 1337 File=...:BASE64 BEL, the file an
// uncompressed RGBA TIFF in one strip, as libchafa writes it): its pixels,
// and its size in cells in `cols` and `rows`. No pixels when none or when it
// is not such a file (said in `fault`).
Image LastItermImage(const std::string& out, int* cols, int* rows) {
  Image img;
  size_t start = out.rfind("\x1b]1337;File=");
  if (start == std::string::npos) return img;
  size_t colon = out.find(':', start);
  size_t end = out.find('\a', start);
  if (colon == std::string::npos || end == std::string::npos || end < colon) return img;
  std::string params = out.substr(start, colon - start);
  auto param = [&](const char* key) {
    size_t at = params.find(std::string(";") + key + "=");
    return at == std::string::npos ? -1 : std::atoi(params.c_str() + at + std::strlen(key) + 2);
  };
  *cols = param("width");
  *rows = param("height");
  std::string tiff;
  if (!Base64Decode(out.substr(colon + 1, end - colon - 1), &tiff) || tiff.compare(0, 4, "II*\0", 4) != 0) {
    img.fault = "not a little-endian TIFF in base64";
    return img;
  }
  auto u16 = [&](size_t at) {
    if (at + 2 > tiff.size()) return 0u;
    return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8;
  };
  auto u32 = [&](size_t at) { return at + 4 <= tiff.size() ? u16(at) | u16(at + 2) << 16 : 0u; };
  size_t ifd = u32(4);
  uint32_t width = 0, height = 0, samples = 0, offset = 0, bytes = 0, compression = 1;
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    size_t e = ifd + 2 + 12 * i;
    uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
    uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
    if (count != 1 && tag != 258) {
      img.fault = "a TIFF of more than one strip";
      return img;
    }
    if (tag == 256) width = value;
    if (tag == 257) height = value;
    if (tag == 259) compression = value;
    if (tag == 273) offset = value;
    if (tag == 277) samples = value;
    if (tag == 279) bytes = value;
  }
  if (compression != 1 || samples != 4 || bytes != width * height * 4 || offset + bytes > tiff.size()) {
    img.fault = "not uncompressed RGBA";
    return img;
  }
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  for (uint32_t i = 0; i < width * height; ++i) {
    auto* p = reinterpret_cast<const unsigned char*>(tiff.data()) + offset + i * 4;
    img.rgb.push_back((p[0] << 16) | (p[1] << 8) | p[2]);
    img.alpha.push_back(p[3]);
  }
  return img;
}

// The iTerm2 image of a display memory, decoded: the page's pixels, alpha
// included, in the layout's block of cells.
TEST(ItermImageTest, FileIsThePageByteForByte) {
  std::string vram(kVideoBytes, '\0');
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<char>((i * 53 + 7) ^ (i >> 2));
  for (auto [cols, rows, cw, ch] : {std::array{100, 62, 8, 16}, std::array{40, 20, 10, 17}}) {
    term::PixelLayout layout = term::FitPixels(Graphics::Iterm, cols, rows, cw, ch);
    SCOPED_TRACE(::testing::Message() << "scale " << layout.scale);
    ASSERT_GT(layout.scale, 0);
    term::PixelCanvas canvas(Graphics::Iterm);
    int shown_cols = 0, shown_rows = 0;
    Image img = LastItermImage(canvas.Render(reinterpret_cast<const uint8_t*>(vram.data()), layout),
                               &shown_cols, &shown_rows);
    EXPECT_EQ(ImageDifference(img, vram, layout), "");
    EXPECT_EQ(shown_cols, layout.cols);
    EXPECT_EQ(shown_rows, layout.rows);
  }
}

// The kitty image of a display memory, decoded: byte for byte the page's
// pixels, alpha included, compressed, at sizes whose payload ends each way
// (its length modulo three), in chunks the protocol allows.
TEST(KittyImageTest, PayloadIsThePageByteForByte) {
  std::string vram(kVideoBytes, '\0');
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<char>((i * 37 + 11) ^ (i >> 3));
  struct Case {
    int cols, rows, cw, ch;
  };
  const Case cases[] = {{100, 62, 8, 16}, {40, 20, 10, 17}, {80, 24, 8, 16}, {70, 40, 9, 19},
                        {300, 120, 7, 15}};
  std::set<size_t> endings;
  for (const Case& c : cases) {
    term::PixelLayout layout = term::FitPixels(Graphics::Kitty, c.cols, c.rows, c.cw, c.ch);
    SCOPED_TRACE(::testing::Message() << "scale " << layout.scale << ", " << layout.image_width << "x"
                                      << layout.image_height);
    ASSERT_GT(layout.scale, 0);
    term::PixelCanvas canvas(Graphics::Kitty);
    std::string out = canvas.Render(reinterpret_cast<const uint8_t*>(vram.data()), layout);
    Image img = LastKittyImage(out);
    EXPECT_TRUE(img.compressed);
    EXPECT_EQ(ImageDifference(img, vram, layout), "");
    // Far smaller than the raw pixels.
    EXPECT_LT(out.size() * 8, static_cast<size_t>(layout.image_width) * layout.image_height * 4);
    size_t last = out.rfind(';');
    endings.insert(out.find("\x1b\\", last) - last - 1);
  }
  EXPECT_GT(endings.size(), 1u) << "the cases' last chunks are all alike";
}

#ifdef KW_TEST_HAVE_SIXEL
// The last complete sixel image in `out`, decoded by libsixel.
Image LastSixelImage(const std::string& out) {
  Image img;
  size_t end = out.rfind("\x1b\\");
  while (end != std::string::npos) {
    size_t start = out.rfind("\x1bP", end);
    if (start == std::string::npos) return img;
    std::string dcs = out.substr(start, end + 2 - start);
    if (dcs.find('q') != std::string::npos) {
      unsigned char* pixels = nullptr;
      unsigned char* palette = nullptr;
      int w = 0, h = 0, colours = 0;
      if (sixel_decode_raw(reinterpret_cast<unsigned char*>(dcs.data()), static_cast<int>(dcs.size()),
                           &pixels, &w, &h, &palette, &colours, nullptr) != SIXEL_OK) {
        return img;
      }
      img.width = w;
      img.height = h;
      for (int i = 0; i < w * h; ++i) {
        const unsigned char* c = palette + pixels[i] * 3;
        img.rgb.push_back((c[0] << 16) | (c[1] << 8) | c[2]);
      }
      free(pixels);
      free(palette);
      return img;
    }
    end = start == 0 ? std::string::npos : out.rfind("\x1b\\", start - 1);
  }
  return img;
}
#endif

// The page read from an image at `scale`: a block of scale x scale image
// pixels at (px * scale, py * scale) is ink when all of it is dark, paper
// when all of it is light, -1 otherwise.
Page PageOfImage(const Image& img, int scale) {
  Page page(kPageW * kPageH, -1);
  if (img.width < kPageW * scale || img.height < kPageH * scale) return page;
  for (int py = 0; py < kPageH; ++py) {
    for (int px = 0; px < kPageW; ++px) {
      int seen = -2;
      for (int dy = 0; dy < scale && seen != -1; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          uint32_t c = img.rgb[static_cast<size_t>(py * scale + dy) * img.width + px * scale + dx];
          int lum = ((c >> 16) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
          int ink = lum < 128 ? 1 : 0;
          if (seen == -2) seen = ink;
          if (seen != ink) seen = -1;
        }
      }
      page[py * kPageW + px] = seen;
    }
  }
  return page;
}

// ---------------------------------------------------------------------------
// kw on a pseudo-terminal that answers like a graphics terminal

struct FakeAnswers {
  const char* name;
  bool answer;          // answer the device attributes at all
  bool sixel;           // list sixels in them
  bool kitty;           // answer the kitty query OK
  const char* option;   // --term-graphics value, "" for none
  const char* expect;   // "sixel", "kitty" or "braille"
};
void PrintTo(const FakeAnswers& f, std::ostream* os) { *os << f.name; }

class PtyTerminal {
 public:
  // Starts kw on a new pseudo-terminal of 100 x 62 cells of 8 x 16 pixels
  // (the pixel size not told by the kernel: the terminal's answers tell it).
  PtyTerminal(const FixtureDrive& drive, const FakeAnswers& fake) : fake_(fake) {
    struct winsize ws = {62, 100, 0, 0};
    std::vector<std::string> args = drive.Args("--ui=term");
    if (*fake.option) args.push_back(std::string("--term-graphics=") + fake.option);
    std::string vram = "KW_FRONTEND_VRAM=" + drive.VramPath();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      putenv(const_cast<char*>(vram.c_str()));
      setenv("TERM", "xterm-256color", 1);
      unsetenv("KW_TERM_GRAPHICS");
      unsetenv("TERM_PROGRAM");
      unsetenv("LC_TERMINAL");
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~PtyTerminal() {
    if (master_ >= 0) close(master_);
    if (pid_ > 0) {
      int status;
      if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
  }
  bool started() const { return pid_ > 0 && master_ >= 0; }

  // Reads for `ms` milliseconds (or until `until` holds), answering the
  // questions as the faked terminal does.
  template <typename F>
  void Read(int ms, F until) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !until()) {
      struct pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char buf[65536];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      out_.append(buf, static_cast<size_t>(n));
      Answer();
    }
  }
  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  const std::string& output() const { return out_; }

 private:
  void Answer() {
    if (!fake_.answer) return;
    auto asked = [&](const char* q) {
      size_t at = out_.find(q, scanned_);
      return at != std::string::npos;
    };
    if (!answered_ && asked("\x1b[c")) {
      std::string reply;
      if (fake_.kitty) reply += "\x1b_Gi=31;OK\x1b\\";
      reply += "\x1b[6;16;8t";
      reply += fake_.sixel ? "\x1b[?63;1;2;4;6;9;15;22c" : "\x1b[?63;1;2;6;9;15;22c";
      Type(reply);
      answered_ = true;
    }
  }

  FakeAnswers fake_;
  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
  size_t scanned_ = 0;
  bool answered_ = false;
};

class TerminalGraphicsRun : public ::testing::TestWithParam<FakeAnswers> {};

// The first screen, the text opened and its next page (PgDn): what the
// terminal was sent, decoded, is the display memory pixel for pixel at scale
// 4 (the largest that fits 800 x 976 pixels), or braille when the terminal
// has no graphics.
TEST_P(TerminalGraphicsRun, ImageIsTheDisplayMemory) {
  const FakeAnswers& fake = GetParam();
#ifndef KW_TEST_HAVE_SIXEL
  if (std::string(fake.expect) == "sixel") GTEST_SKIP() << "libsixel is not installed";
#endif
  FixtureDrive drive;
  PtyTerminal term(drive, fake);
  ASSERT_TRUE(term.started());
  for (const char* key : {"", "\r", "\x1b[6~"}) {
    SCOPED_TRACE(*key ? (key[0] == '\r' ? "after Enter" : "after PgDn") : "first screen");
    std::remove(drive.VramPath().c_str());
    size_t before = term.output().size();
    if (*key) term.Type(key);
    term.Read(15000, [&] { return Exists(drive.VramPath()); });
    ASSERT_TRUE(Exists(drive.VramPath())) << "kw did not wait for a key";
    term.Read(300, [] { return false; });  // the rest of the drawing
    Page memory = PageOf(ReadAll(drive.VramPath()));
    std::string shown = term.output().substr(*key ? before : 0);
    std::string expect = fake.expect;
    if (expect == "braille") {
      EXPECT_NE(shown.find("\xE2\xA0"), std::string::npos) << "no braille drawn";
      EXPECT_EQ(shown.find("\x1bPq"), std::string::npos);
      EXPECT_EQ(shown.find("\x1b_Ga=T"), std::string::npos);
      continue;
    }
    Image img;
#ifdef KW_TEST_HAVE_SIXEL
    if (expect == "sixel") img = LastSixelImage(shown);
#endif
    if (expect == "kitty") {
      img = LastKittyImage(shown);
      EXPECT_EQ(img.fault, "");
      EXPECT_EQ(ImageDifference(img, ReadAll(drive.VramPath()),
                                term::FitPixels(Graphics::Kitty, 100, 62, 8, 16)),
                "");
    }
    ASSERT_GT(img.width, 0) << "no " << expect << " image in the output";
    EXPECT_EQ(img.width, 64 * 8);
    EXPECT_EQ(img.height, 60 * 16);
    EXPECT_EQ(Difference(PageOfImage(img, 4), memory), "");
    EXPECT_GT(InkCount(memory), 100);
    // Placed at the centre: row 1, column 19.
    EXPECT_NE(shown.find("\x1b[1;19H"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalGraphicsRun,
    ::testing::Values(FakeAnswers{"Sixel", true, true, false, "", "sixel"},
                      FakeAnswers{"Kitty", true, true, true, "", "kitty"},
                      FakeAnswers{"NoGraphics", true, false, false, "", "braille"},
                      FakeAnswers{"NoAnswer", false, false, false, "", "braille"},
                      FakeAnswers{"ForcedBraille", true, true, true, "braille", "braille"},
                      FakeAnswers{"ForcedKitty", true, false, false, "kitty", "kitty"}),
    [](const ::testing::TestParamInfo<FakeAnswers>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw::host::e2e
#endif
