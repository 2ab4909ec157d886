// The web page's entry point: the palmtop as a browser tab plays it. The page
// (web/kw.js) has mounted the browser's storage at /drive and laid the
// default set-up into it before main runs; argument 1, when there, is the key
// script from the page's URL fragment.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontends/web/web_host.h"
#include "frontends/web/web_import.h"
#include "frontends/reader_keys.h"
#include "frontends/web/web_keys.h"
#include "host/key_script.h"
#include "shell/startup.h"

namespace {

constexpr char kDriveDir[] = "/drive";
constexpr char kBooksDir[] = "/drive/TEXTS";
constexpr char kProgram[] = "C:\\KW\\KW.EXE";
constexpr char kStartDir[] = "C:\\TEXTS";
// Exit status for a start the page's set-up does not allow (as a bad host
// option of the launcher).
constexpr int kBadSetup = 2;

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

// Stores a picked book in the books folder. Returns "new:NAME.TXT",
// "same:NAME.TXT" (already stored) or "error:why", valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* kw_web_import(const char* file_name, const char* data,
                                               int size) {
  static std::string answer;
  kw::host::web::ImportResult r = kw::host::web::ImportBook(
      file_name, std::string_view(data, static_cast<size_t>(size)), kBooksDir);
  answer = r.ok ? (r.existed ? "same:" : "new:") + r.dos_name : "error:" + r.error;
  return answer.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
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
  kw::SetCurrentHost(&host);
  char arg0[] = "C:\\KW\\KW.EXE";
  static_assert(sizeof arg0 == sizeof kProgram);
  char* program_argv[] = {arg0, nullptr};
  host.Exit(kw::KwMain(1, program_argv));
}
