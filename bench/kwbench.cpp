// kwbench: lays out a whole text page by page in layout-only mode, the way a
// page scan does (RenderPage, ParsePosition, one seek to the next page's
// start), and reports pages, bytes, time, throughput and the number of heap
// allocations made while laying out. The 1000-page table limit does not apply:
// the bench keeps only the start of the next page.
//
//   kwbench [--font FILE] [--width PX] [--height COLUMNS] [--frame]
//           [--draw | --words] [--repeat N] [--expect-no-alloc]
//           (TEXT | --synthetic BYTES)
//
// --draw lays the pages out in drawing mode instead; --words runs the word
// reader alone over the text (NextWord until the end of the text).
//
// FILE and TEXT are host paths. Without --font a built-in proportional 8-pixel
// font is used; --synthetic makes a text of about BYTES bytes of words and
// CR LF line ends in a temporary directory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "host/dos_drives.h"
#include "host/palmtop_host.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"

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
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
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
  std::string font;
  std::string text;
  long synthetic = 0;
  int width = 128;
  int height = 28;
  bool frame = false;
  bool draw = false;
  bool words = false;
  int repeat = 5;
  bool expect_no_alloc = false;
};

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr,
               "kwbench: %s\n"
               "usage: kwbench [--font FILE] [--width PX] [--height COLUMNS] [--frame]\n"
               "               [--draw | --words] [--repeat N] [--expect-no-alloc]\n"
               "               (TEXT | --synthetic BYTES)\n",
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
    if (a == "--font") {
      o.font = value("--font");
    } else if (a == "--width") {
      o.width = static_cast<int>(ParseLong(value("--width"), "--width", 8, kw::kScreenWidth));
    } else if (a == "--height") {
      o.height = static_cast<int>(
          ParseLong(value("--height"), "--height", 2, kw::kScreenColumns));
    } else if (a == "--frame") {
      o.frame = true;
    } else if (a == "--draw") {
      o.draw = true;
    } else if (a == "--words") {
      o.words = true;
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
  return o;
}

// A proportional 8-pixel font for codes 32..255, two to six columns wide.
std::vector<uint8_t> BuiltinFont() {
  const int stride = 7, first = 32, last = 255;
  std::vector<uint8_t> out;
  auto put16 = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  put16(stride);
  put16(1);
  put16(first);
  put16(last);
  put16(0);
  for (int c = first; c <= last; ++c) {
    int n = c == ' ' ? 3 : 2 + (c * 7) % 5;
    out.push_back(static_cast<uint8_t>(n));
    for (int e = 1; e < stride; ++e) {
      out.push_back(e <= n && c != ' ' ? static_cast<uint8_t>(0x7E ^ (c & e)) : 0);
    }
  }
  return out;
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

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);

  // Temporary files: the built-in font and the synthetic text.
  char temp_template[] = "/tmp/kwbench.XXXXXX";
  fs::path temp_dir;
  auto make_temp_dir = [&]() {
    if (temp_dir.empty()) {
      if (mkdtemp(temp_template) == nullptr) {
        std::perror("kwbench: mkdtemp");
        std::exit(1);
      }
      temp_dir = temp_template;
    }
    return temp_dir;
  };
  fs::path font_path = o.font;
  if (font_path.empty()) {
    font_path = make_temp_dir() / "BENCH.FNT";
    std::vector<uint8_t> image = BuiltinFont();
    if (!WriteHostFile(font_path, std::string(image.begin(), image.end()))) {
      std::fprintf(stderr, "kwbench: cannot write the built-in font\n");
      return 1;
    }
  }
  fs::path text_path = o.text;
  if (o.synthetic > 0) {
    text_path = make_temp_dir() / "SYNTH.TXT";
    if (!WriteHostFile(text_path, SyntheticText(o.synthetic))) {
      std::fprintf(stderr, "kwbench: cannot write the synthetic text\n");
      return 1;
    }
  }
  std::error_code ec;
  font_path = fs::absolute(font_path, ec);
  text_path = fs::absolute(text_path, ec);

  // The text's directory is drive C:, the font's directory drive A:.
  BenchHost host;
  kw::SetCurrentHost(&host);
  std::string error;
  if (!host.drives().Configure({{'C', text_path.parent_path().string()},
                                {'A', font_path.parent_path().string()}},
                               "C:\\", &error)) {
    std::fprintf(stderr, "kwbench: %s\n", error.c_str());
    return 1;
  }
  std::string text_dos = DosNameOf(text_path);
  std::string font_dos = DosNameOf(font_path);
  if (text_dos.empty() || font_dos.empty()) {
    std::fprintf(stderr, "kwbench: %s not found\n",
                 (text_dos.empty() ? text_path : font_path).c_str());
    return 1;
  }
  text_dos = "C:\\" + text_dos;
  font_dos = "A:\\" + font_dos;

  kw::VideoMemory = host.DisplayMemory();
  kw::Font* font = kw::LoadFont(font_dos.c_str());
  if (font == nullptr) {
    std::fprintf(stderr, "kwbench: cannot load font %s\n", font_path.c_str());
    return 1;
  }
  kw::TextFonts[0] = font;
  kw::CurrentTextFont = 0;
  kw::TitleFont = font;
  kw::MenuFont = font;
  kw::StatusFont = font;

  kw::Window* window =
      kw::CreateWindow(kw::VideoMemory, 0, 0, static_cast<int16_t>(o.width),
                       static_cast<int16_t>(o.height), false, o.frame ? " KWBENCH " : nullptr);
  kw::TextDoc* doc = kw::OpenTextDoc(text_dos.c_str());
  if (window == nullptr || doc == nullptr) {
    std::fprintf(stderr, "kwbench: cannot open %s\n", text_path.c_str());
    return 1;
  }

  std::printf("text: %s (%ld bytes)\nfont: %s\nwindow: %d x %d%s, %s\n", text_path.c_str(),
              static_cast<long>(doc->FileSize), o.font.empty() ? "built-in" : font_path.c_str(),
              o.width, o.height, o.frame ? ", framed" : "",
              o.words ? "word reader alone" : o.draw ? "drawing mode" : "layout-only mode");

  // The counter is live: opening the text and the window allocated.
  std::printf("allocations before laying out: %ld\n", g_allocations.load());

  const char* unit = o.words ? "events" : "pages";
  std::vector<double> seconds;
  long pages = 0;
  long allocations = 0;
  for (int run = 0; run < o.repeat; ++run) {
    doc->PageCount = 1;
    kw::SeekPage(doc, 0);
    long run_pages = 0;
    long before = g_allocations.load();
    auto start = std::chrono::steady_clock::now();
    while (o.words) {
      int16_t status;
      kw::NextWord(doc, status);
      if (status == kw::EndOfText) break;
      ++run_pages;  // counts the events
    }
    while (!o.words) {
      int16_t more = kw::RenderPage(doc, window, o.draw);
      ++run_pages;
      if (!more) break;
      doc->PageStarts[1] = kw::ParsePosition(doc);
      doc->PageCount = 2;
      kw::SeekPage(doc, 1);
    }
    auto stop = std::chrono::steady_clock::now();
    long run_allocations = g_allocations.load() - before;
    double s = std::chrono::duration<double>(stop - start).count();
    seconds.push_back(s);
    std::printf("run %d: %ld %s, %.4f s, %.1f MB/s, %ld allocations\n", run + 1, run_pages, unit, s,
                doc->FileSize / 1e6 / s, run_allocations);
    pages = run_pages;
    allocations = std::max(allocations, run_allocations);
  }
  double median = Median(seconds);
  std::printf("%s: %ld\nbytes: %ld\nseconds: %.4f (median of %d)\nMB/s: %.1f\n", unit, pages,
              static_cast<long>(doc->FileSize), median, o.repeat, doc->FileSize / 1e6 / median);
#if defined(KWBENCH_COUNTS_NEW)
  std::printf("allocations: %ld\n", allocations);
#else
  std::printf("allocations: not counted (sanitizer build)\n");
#endif

  kw::CloseTextDoc(doc);
  kw::FreeWindow(window);
  kw::FreeFont(font);
  if (!temp_dir.empty()) fs::remove_all(temp_dir, ec);
  kw::SetCurrentHost(nullptr);

#if !defined(KWBENCH_COUNTS_NEW)
  if (o.expect_no_alloc) return 77;  // cannot be checked here: skipped
#endif
  if (o.expect_no_alloc && allocations != 0) {
    std::fprintf(stderr, "kwbench: laying out made %ld heap allocations\n", allocations);
    return 1;
  }
  return 0;
}
