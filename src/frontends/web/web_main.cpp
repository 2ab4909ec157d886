// The web page's entry point: the palmtop as a browser tab plays it. The page
// (web/kw.js) has mounted the browser's storage at /drive and laid the
// default set-up into it before main runs; argument 1, when there, is the key
// script from the page's URL fragment.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/web/web_host.h"
#include "frontends/web/web_import.h"
#include "frontends/reader_keys.h"
#include "frontends/web/web_keys.h"
#include "host/key_script.h"
#include "books/library_setup.h"
#include "shell/startup.h"

namespace {

constexpr char kDriveDir[] = "/drive";
constexpr char kProgram[] = "C:\\KW\\KW.EXE";
constexpr char kStartDir[] = "C:\\TEXTS";
// Exit status for a start the page's set-up does not allow (as a bad host
// option of the launcher).
constexpr int kBadSetup = 2;

// The books picked on the page, once main has set the drives up.
std::unique_ptr<kw::host::web::BookImports> books;

std::string_view Bytes(const char* data, int size) {
  return size > 0 ? std::string_view(data, static_cast<size_t>(size)) : std::string_view();
}

// An answer to the page, valid until the next one (kw_web_answer_size
// bytes: a page's text may hold NUL characters).
std::string answer;
const char* Answer(std::string text) {
  answer = std::move(text);
  return answer.c_str();
}

}  // namespace

extern "C" {

// The KeyCode of a keydown event (see WebKeyCode); 0 for none.
EMSCRIPTEN_KEEPALIVE int kw_web_key(const char* key, int mods) {
  return kw::host::web::WebKeyCode(key, static_cast<unsigned>(mods));
}

// The key of a click or tap at page pixel (px, py), as the window's clicks:
// the right half the next page, the left half the previous one; 0 outside.
EMSCRIPTEN_KEEPALIVE int kw_web_click_key(int px, int py) {
  return kw::host::ClickKey(px, py, kw::kPageWidth, kw::kPageHeight);
}

// The key of `notches` of the mouse wheel, as the window's wheel (negative:
// scrolled down, the next page).
EMSCRIPTEN_KEEPALIVE int kw_web_wheel_key(int notches) { return kw::host::WheelKey(notches); }

// The steps of a picked book (BookImports: their answers; "error:..." before
// the program has started).
EMSCRIPTEN_KEEPALIVE const char* kw_web_book_start(const char* name, int name_size, const char* data,
                                                   int size) {
  if (!books) return Answer("error:KW has not started");
  return Answer(books->Start(Bytes(name, name_size), Bytes(data, size)));
}

// Runs the reading rules over a book read on the page (BookImports::Step).
EMSCRIPTEN_KEEPALIVE const char* kw_web_book_step(int id) {
  if (!books) return Answer("error:KW has not started");
  return Answer(books->Step(id));
}

// Request `index` of the book's last step, and what the page made of it
// (BookImports::Need and Give; `ok` 0: it failed, `data` says why).
EMSCRIPTEN_KEEPALIVE const char* kw_web_book_need(int id, int index) {
  if (!books) return Answer("error:KW has not started");
  return Answer(books->Need(id, static_cast<size_t>(index)));
}

EMSCRIPTEN_KEEPALIVE const char* kw_web_book_give(int id, int index, int ok, const char* data, int size) {
  if (!books) return Answer("error:KW has not started");
  return Answer(books->Give(id, static_cast<size_t>(index), ok != 0, Bytes(data, size)));
}

// Places a ready book: only once the program has ended (see BookImports::Place).
EMSCRIPTEN_KEEPALIVE const char* kw_web_book_place(int id) {
  if (!books) return Answer("error:KW has not started");
  return Answer(books->Place(id));
}

EMSCRIPTEN_KEEPALIVE void kw_web_book_drop(int id) {
  if (books) books->Drop(id);
}

// Largest book file imported, as natively.
EMSCRIPTEN_KEEPALIVE double kw_web_max_book_bytes() { return static_cast<double>(kwimport::kMaxBookBytes); }

EMSCRIPTEN_KEEPALIVE int kw_web_answer_size() { return static_cast<int>(answer.size()); }

}  // extern "C"

int main(int argc, char** argv) {
  // Emscripten's C library starts with a mask that takes every permission
  // away from a file made with the mask applied (a book placed into the
  // library): the page's files are the user's own.
  ::umask(022);
  std::vector<kw::host::ScriptItem> script;
  if (argc > 1) {
    std::string error;
    if (!kw::host::ParseKeyScript(argv[1], &script, &error)) {
      std::fprintf(stderr, "kw: %s\n", error.c_str());
      script.clear();
    }
  }
  static kw::host::web::WebHost host(kw::host::Model::Hp100, std::move(script));
  std::string error;
  if (!host.drives().Configure({{'C', kDriveDir}}, kStartDir, &error)) {
    std::fprintf(stderr, "kw: %s\n", error.c_str());
    host.Exit(kBadSetup);
  }
  books = std::make_unique<kw::host::web::BookImports>(&host.drives(), kProgram);
  kw::SetCurrentHost(&host);
  char arg0[] = "C:\\KW\\KW.EXE";
  static_assert(sizeof arg0 == sizeof kProgram);
  char* program_argv[] = {arg0, nullptr};
  host.Exit(kw::KwMain(1, program_argv));
}
