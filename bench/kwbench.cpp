// kwbench: lays out a whole text page by page in layout-only mode, the way a
// page scan does (RenderPage, ParsePosition, one seek to the next page's
// start), in the reader's own set-up: the configuration and fonts of a
// program directory (the build's default set-up unless --setup names
// another), read and loaded as the reader does at start-up, and the text
// window that the reading view makes (framed, its title in the configured
// title font, above the status strip). It reports pages, bytes, time,
// throughput and the heap allocations made while laying out. The 1000-page
// table does not limit it: it keeps only the start of the next page.
//
//   kwbench [--setup DIR] [--text-font N | --font FILE] [--width PX --height COLUMNS]
//           [--draw | --words | --scan] [--repeat N] [--expect-no-alloc]
//           (TEXT | --synthetic BYTES)
//
// --text-font N lays out in text font N of the set-up (default: Texts/DefFont,
// as the reader starts), --text-font NAME in the text font whose file has
// that name (TEXT8.FNT); --font FILE in that font file instead. --width and
// --height give an unframed window of that size instead of the reader's.
// --draw lays the pages out in drawing mode; --words runs the word reader
// alone (NextWord to the end of the text); --scan runs the reader's page
// scan (ScanPages: the notice, the status line of every page, the 1000-page
// table) and, in the same runs, lays out the same pages alone.
//
// DIR, FILE and TEXT are host paths. --synthetic makes a text of about BYTES
// bytes of words and CR LF line ends in a temporary directory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "config/config.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "host/dos_drives.h"
#include "host/palmtop_host.h"
#include "reader/page_layout.h"
#include "reader/page_scan.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"

// --- Allocation counting ------------------------------------------------------
//
// Every heap allocation of the process goes through these replacements: the
// global operator new (all forms reach the two below) and the malloc family,
// which forwards to the C library's own entry points.

namespace {
std::atomic<long> g_allocations{0};
}

#if !defined(KWBENCH_NO_MALLOC_COUNT) && defined(__GLIBC__)
#define KWBENCH_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t alignment, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

#if !defined(KWBENCH_NO_MALLOC_COUNT)
#define KWBENCH_COUNTS_NEW 1
// The heap block of operator new, counted once: where malloc itself counts,
// operator new goes past it to the C library's own entry point.
void* CountedAllocation(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
#if defined(KWBENCH_COUNTS_MALLOC)
  return __libc_malloc(size == 0 ? 1 : size);
#else
  return std::malloc(size == 0 ? 1 : size);
#endif
}
void* operator new(size_t size) {
  void* p = CountedAllocation(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

namespace fs = std::filesystem;

// The palmtop host without a keyboard: the bench never waits for a key.
class BenchHost : public kw::host::PalmtopHost {
 public:
  BenchHost() : PalmtopHost(kw::host::Model::Hp100) {}

 protected:
  uint16_t WaitKey() override { return kw::kKeyEsc; }
  bool PollKey() override { return false; }
};

struct Options {
  std::string setup = KWBENCH_DEFAULT_SETUP;
  int text_font = -1;  // Texts/DefFont
  std::string text_font_name;  // or the text font whose file has this name
  std::string font;
  std::string text;
  long synthetic = 0;
  int width = 0;  // 0: the reader's text window
  int height = 0;
  bool draw = false;
  bool words = false;
  bool scan = false;
  int repeat = 5;
  bool expect_no_alloc = false;
};

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr,
               "kwbench: %s\n"
               "usage: kwbench [--setup DIR] [--text-font N | --font FILE]\n"
               "               [--width PX --height COLUMNS] [--draw | --words | --scan]\n"
               "               [--repeat N] [--expect-no-alloc] (TEXT | --synthetic BYTES)\n",
               message);
  std::exit(2);
}

long ParseLong(const char* text, const char* what, long low, long high) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) {
    static std::string message;
    message = std::string("bad value for ") + what + ": " + text;
    Usage(message.c_str());
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) Usage((std::string("missing value for ") + what).c_str());
      return argv[++i];
    };
    if (a == "--setup") {
      o.setup = value("--setup");
    } else if (a == "--text-font") {
      const char* v = value("--text-font");
      if (*v >= '0' && *v <= '9') {
        o.text_font = static_cast<int>(ParseLong(v, "--text-font", 0, kw::kFontSlots - 1));
      } else {
        o.text_font_name = v;
      }
    } else if (a == "--font") {
      o.font = value("--font");
    } else if (a == "--width") {
      o.width = static_cast<int>(ParseLong(value("--width"), "--width", 8, kw::kScreenWidth));
    } else if (a == "--height") {
      o.height = static_cast<int>(
          ParseLong(value("--height"), "--height", 2, kw::kScreenColumns));
    } else if (a == "--draw") {
      o.draw = true;
    } else if (a == "--words") {
      o.words = true;
    } else if (a == "--scan") {
      o.scan = true;
    } else if (a == "--repeat") {
      o.repeat = static_cast<int>(ParseLong(value("--repeat"), "--repeat", 1, 1000));
    } else if (a == "--synthetic") {
      o.synthetic = ParseLong(value("--synthetic"), "--synthetic", 1, 1L << 30);
    } else if (a == "--expect-no-alloc") {
      o.expect_no_alloc = true;
    } else if (!a.empty() && a[0] == '-') {
      Usage(("unknown option " + a).c_str());
    } else if (o.text.empty()) {
      o.text = a;
    } else {
      Usage("more than one text");
    }
  }
  if (o.text.empty() == (o.synthetic == 0)) Usage("give either a TEXT or --synthetic BYTES");
  if ((o.width == 0) != (o.height == 0)) Usage("give --width and --height together");
  if (!o.font.empty() && (o.text_font >= 0 || !o.text_font_name.empty())) {
    Usage("give either --text-font or --font");
  }
  if (o.draw + o.words + o.scan > 1) Usage("give one of --draw, --words and --scan");
  return o;
}

// About `bytes` bytes of words of 1 to 12 letters, lines of up to ~90
// characters ended by CR LF, an empty line now and then, and now and then a
// line longer than a chunk.
std::string SyntheticText(long bytes) {
  std::string out;
  out.reserve(static_cast<size_t>(bytes) + 400);
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  size_t line_start = 0;
  size_t line_limit = 90;
  while (static_cast<long>(out.size()) < bytes) {
    size_t length = 1 + next(12);
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>('a' + next(26)));
    if (out.size() - line_start >= line_limit) {
      out += "\r\n";
      if (next(8) == 0) out += "\r\n";
      line_start = out.size();
      line_limit = next(40) == 0 ? 400 : 60 + next(30);
    } else {
      out.push_back(next(20) == 0 ? '\t' : ' ');
    }
  }
  out += "\r\n";
  return out;
}

bool WriteHostFile(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// The DOS name under which the host shows `host_path` in its directory.
std::string DosNameOf(const fs::path& host_path) {
  std::string name = host_path.filename().string();
  for (const auto& e : kw::host::ListDosDirectory(host_path.parent_path().string())) {
    if (e.host_name == name) return e.dos_name;
  }
  return std::string();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The pages from the document's first page on, laid out as the scan lays
// them out (at most `limit`, 0: to the end of the text); returns how many.
long LayOutPages(kw::TextDoc* doc, kw::Window* window, bool draw, long limit) {
  doc->PageCount = 1;
  kw::SeekPage(doc, 0);
  long pages = 0;
  for (;;) {
    int16_t more = kw::RenderPage(doc, window, draw);
    ++pages;
    if (!more || pages == limit) return pages;
    doc->PageStarts[1] = kw::ParsePosition(doc);
    doc->PageCount = 2;
    kw::SeekPage(doc, 1);
  }
}

// A temporary directory, removed with all it holds when the bench ends,
// whichever way.
struct TempDir {
  fs::path path;
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The text to lay out: the one given, or a synthetic text written into a
// temporary directory. Empty when the
// synthetic text cannot be written.
fs::path TextPath(const Options& o, fs::path* temp_dir) {
  if (o.synthetic == 0) return o.text;
  char temp_template[] = "/tmp/kwbench.XXXXXX";
  if (mkdtemp(temp_template) == nullptr) {
    std::perror("kwbench: mkdtemp");
    return fs::path();
  }
  *temp_dir = temp_template;
  fs::path text_path = *temp_dir / "SYNTH.TXT";
  if (!WriteHostFile(text_path, SyntheticText(o.synthetic))) {
    std::fprintf(stderr, "kwbench: cannot write the synthetic text\n");
    return fs::path();
  }
  return text_path;
}

// The place in the set-up's text-font list of the font whose file is named
// `name`, or -1: Fonts/FontN names the file of slot N, and Fonts/TextFontK
// puts slot N in the list.
int TextFontNamed(const std::string& name) {
  for (int slot = 0; slot < kw::kFontSlots; ++slot) {
    std::string key = "Font" + std::to_string(slot);
    const char* file = kw::GetConfigString("Fonts", key.c_str(), "");
    if (strcasecmp(file, name.c_str()) != 0) continue;
    for (int k = 0; k < kw::kFontSlots; ++k) {
      std::string text_key = "TextFont" + std::to_string(k);
      if (kw::GetConfigInt("Fonts", text_key.c_str(), -1) == slot) return k;
    }
  }
  return -1;
}

// Makes the font that the options ask for the current text font: a text
// font of the set-up, or the font file `font_path` (on drive B:), loaded into
// *own_font. False, with a message, when there is no such font.
bool ChooseTextFont(Options& o, const fs::path& font_path, kw::Font** own_font) {
  if (!o.text_font_name.empty()) {
    o.text_font = TextFontNamed(o.text_font_name);
    if (o.text_font < 0) {
      std::fprintf(stderr, "kwbench: the set-up has no text font %s\n", o.text_font_name.c_str());
      return false;
    }
  }
  if (!font_path.empty()) {
    std::string font_dos = DosNameOf(font_path);
    *own_font = font_dos.empty() ? nullptr : kw::LoadFont(("B:\\" + font_dos).c_str());
    if (*own_font == nullptr) {
      std::fprintf(stderr, "kwbench: cannot load font %s\n", font_path.c_str());
      return false;
    }
    kw::TextFonts[0] = *own_font;
    kw::CurrentTextFont = 0;
  } else if (o.text_font >= 0) {
    if (kw::TextFonts[o.text_font] == nullptr) {
      std::fprintf(stderr, "kwbench: the set-up has no text font %d\n", o.text_font);
      return false;
    }
    kw::CurrentTextFont = static_cast<int16_t>(o.text_font);
  }
  return true;
}

// The text's directory as drive C:, the set-up's as drive A: (the program's
// directory), a font file's as drive B:. False, with a message, when the
// host refuses them.
bool MapDrives(BenchHost& host, const fs::path& text_path, const fs::path& setup,
               const fs::path& font_path) {
  std::vector<kw::host::DriveMapping> drives = {{'C', text_path.parent_path().string()},
                                                {'A', setup.string()}};
  if (!font_path.empty()) drives.push_back({'B', font_path.parent_path().string()});
  std::string error;
  if (!host.drives().Configure(drives, "C:\\", &error)) {
    std::fprintf(stderr, "kwbench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Start-up as the reader's: the configuration beside the program, its fonts
// with their roles, the text font the options ask for, the status strip.
// False, with a message, when a font is missing.
bool StartAsTheReader(BenchHost& host, Options& o, const fs::path& font_path,
                      kw::Font** own_font) {
  kw::VideoMemory = host.DisplayMemory();
  std::snprintf(kw::ProgramDir, sizeof kw::ProgramDir, "A:\\");
  kw::ReadConfigFile("A:\\KW.cfg");
  int16_t code = kw::LoadFonts();
  if (code != 0) {
    std::fprintf(stderr, "kwbench: the set-up's fonts did not load (code %d)\n", code);
    return false;
  }
  if (!ChooseTextFont(o, font_path, own_font)) return false;
  const kw::WindowPlace status = kw::StatusWindowPlace(kw::StatusFont->Height);
  kw::StatusWindow =
      kw::CreateWindow(kw::VideoMemory, status.X, status.Y, status.W, status.H, false);
  return true;
}

// The reading view's text and window, as the open command makes them (the
// file name as the title), or a plain window of the size given; none when
// the text cannot be opened.
kw::TextView* OpenView(const Options& o, const std::string& text_dos, const std::string& title) {
  kw::TextView* view = nullptr;
  if (o.width == 0) {
    const kw::WindowPlace place = kw::TextWindowPlace(kw::StatusWindow->FrameTop);
    view = kw::OpenTextView(text_dos.c_str(), place.X, place.Y, place.W, place.H, false,
                            title.c_str());
  } else {
    view = new kw::TextView{kw::OpenTextDoc(text_dos.c_str()),
                            kw::CreateWindow(kw::VideoMemory, 0, 0, static_cast<int16_t>(o.width),
                                             static_cast<int16_t>(o.height), false)};
  }
  if (view == nullptr || view->Doc == nullptr || view->TextWindow == nullptr) return nullptr;
  return view;
}

void CloseView(const Options& o, kw::TextView* view) {
  if (o.width == 0) {
    kw::CloseTextView(view, false);
  } else {
    kw::CloseTextDoc(view->Doc);
    kw::FreeWindow(view->TextWindow);
    delete view;
  }
}

void PrintSetUp(const Options& o, const fs::path& text_path, const fs::path& setup,
                const fs::path& font_path, const kw::TextView* view) {
  const kw::Window* window = view->TextWindow;
  const bool framed = window->ClientLeft != window->FrameLeft;
  std::printf("text: %s (%ld bytes)\nset-up: %s\nfont: text font %d %s%s%s\n"
              "window: %d x %d, client %d x %d%s; %s\n",
              text_path.c_str(), static_cast<long>(view->Doc->FileSize), setup.c_str(),
              kw::CurrentTextFont, o.text_font_name.c_str(), font_path.empty() ? "" : ", ",
              font_path.c_str(), window->FrameRight - window->FrameLeft,
              window->FrameBottom - window->FrameTop, window->ClientRight - window->ClientLeft,
              window->ClientBottom - window->ClientTop, framed ? ", framed" : "",
              o.words  ? "word reader alone"
              : o.draw ? "drawing mode"
              : o.scan ? "page scan"
                       : "layout-only mode");
}

// One timed run of what the options ask for: its pages (events for --words),
// seconds and heap allocations.
struct Run {
  long pages = 0;
  double seconds = 0;
  long allocations = 0;
};
Run TimedRun(const Options& o, kw::TextView* view) {
  kw::TextDoc* doc = view->Doc;
  Run run;
  long before = g_allocations.load();
  auto start = std::chrono::steady_clock::now();
  if (o.words) {
    doc->PageCount = 1;
    kw::SeekPage(doc, 0);
    for (;;) {
      int16_t status_word;
      kw::NextWord(doc, status_word);
      if (status_word == kw::EndOfText) break;
      ++run.pages;  // counts the events
    }
  } else if (o.scan) {
    doc->PageCount = 1;
    kw::SeekPage(doc, 0);
    kw::ScanPages(view);
    run.pages = doc->PageCount;
  } else {
    run.pages = LayOutPages(doc, view->TextWindow, o.draw, 0);
  }
  auto stop = std::chrono::steady_clock::now();
  run.allocations = g_allocations.load() - before;
  run.seconds = std::chrono::duration<double>(stop - start).count();
  return run;
}

// The runs, each reported, then their medians; returns the most heap
// allocations a run made. A scan run is followed by laying out the same
// pages alone: a pair of runs, whose ratio is reported too.
long RunAndReport(const Options& o, kw::TextView* view) {
  kw::TextDoc* doc = view->Doc;
  const char* unit = o.words ? "events" : "pages";
  std::vector<double> seconds, layout_seconds, ratios;
  long pages = 0;
  long allocations = 0;
  for (int i = 0; i < o.repeat; ++i) {
    const Run run = TimedRun(o, view);
    const double s = run.seconds;
    seconds.push_back(s);
    if (o.scan) {
      auto layout_start = std::chrono::steady_clock::now();
      LayOutPages(doc, view->TextWindow, false, run.pages);
      double l =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - layout_start).count();
      layout_seconds.push_back(l);
      ratios.push_back(s / l);
      std::printf(
          "run %d: %ld pages scanned in %.5f s, laid out alone in %.5f s (%.2fx), "
          "%ld allocations\n",
          i + 1, run.pages, s, l, s / l, run.allocations);
    } else {
      std::printf("run %d: %ld %s, %.4f s, %.1f MB/s, %ld allocations\n", i + 1, run.pages, unit,
                  s, doc->FileSize / 1e6 / s, run.allocations);
    }
    pages = run.pages;
    allocations = std::max(allocations, run.allocations);
  }
  double median = Median(seconds);
  std::printf("%s: %ld\nbytes: %ld\nseconds: %.5f (median of %d)\nMB/s: %.1f\n", unit, pages,
              static_cast<long>(doc->FileSize), median, o.repeat, doc->FileSize / 1e6 / median);
  if (o.scan) {
    std::printf("layout seconds: %.5f (median)\nscan / layout: %.2f (median of the pairs)\n",
                Median(layout_seconds), Median(ratios));
  }
  return allocations;
}

// The exit status for --expect-no-alloc: 1 when the runs made heap
// allocations (but the 2 of a scan's notice, made once a scan, not once a
// page), 77 (skipped) where they are not counted (a sanitizer build); else 0.
int ExitStatus(const Options& o, long allocations) {
  if (!o.expect_no_alloc) return 0;
#if !defined(KWBENCH_COUNTS_NEW)
  (void)allocations;
  return 77;
#else
  long allowed = o.scan ? 2 : 0;
  if (allocations > allowed) {
    std::fprintf(stderr, "kwbench: laying out made %ld heap allocations\n", allocations);
    return 1;
  }
  return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);
  TempDir temp_dir;
  fs::path text_path = TextPath(o, &temp_dir.path);
  if (text_path.empty()) return 1;
  std::error_code ec;
  fs::path setup = fs::absolute(o.setup, ec);
  if (!fs::exists(setup / "KW.cfg", ec)) {
    std::fprintf(stderr, "kwbench: no set-up in %s (no KW.cfg there)\n", setup.c_str());
    return 77;  // a build without the default set-up: nothing to measure
  }
  text_path = fs::absolute(text_path, ec);
  fs::path font_path = o.font.empty() ? fs::path() : fs::absolute(o.font, ec);

  BenchHost host;
  kw::SetCurrentHost(&host);
  if (!MapDrives(host, text_path, setup, font_path)) return 1;
  const std::string text_name = DosNameOf(text_path);
  if (text_name.empty()) {
    std::fprintf(stderr, "kwbench: %s not found\n", text_path.c_str());
    return 1;
  }

  kw::Font* own_font = nullptr;
  if (!StartAsTheReader(host, o, font_path, &own_font)) return 1;
  kw::TextView* view = OpenView(o, "C:\\" + text_name, text_name);
  if (view == nullptr) {
    std::fprintf(stderr, "kwbench: cannot open %s\n", text_path.c_str());
    return 1;
  }
  PrintSetUp(o, text_path, setup, font_path, view);
  // The counter is live: start-up, opening the text and the windows allocated.
  std::printf("allocations before laying out: %ld\n", g_allocations.load());

  const long allocations = RunAndReport(o, view);
#if defined(KWBENCH_COUNTS_NEW)
  // A scan makes the notice's window (2 allocations) whatever its length.
  std::printf("allocations: %ld\n", allocations);
#else
  std::printf("allocations: not counted (sanitizer build)\n");
#endif

  CloseView(o, view);
  kw::FreeWindow(kw::StatusWindow);
  kw::StatusWindow = nullptr;
  if (own_font != nullptr) kw::FreeFont(own_font);
  kw::SetCurrentHost(nullptr);

  return ExitStatus(o, allocations);
}
