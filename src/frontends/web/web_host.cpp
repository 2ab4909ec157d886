#include "frontends/web/web_host.h"

#include <emscripten.h>

#include <cstdio>

// The page side of these calls is kwPage in web/kw.js.
// clang-format off
EM_JS(void, kw_js_present, (const uint32_t* pixels, int width, int height), {
  kwPage.present(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
});
EM_JS(void, kw_js_video_mode, (int graphics), { kwPage.videoMode(graphics !== 0); });
EM_ASYNC_JS(int, kw_js_wait_key, (), { return await kwPage.waitKey(); });
EM_JS(int, kw_js_peek_key, (), { return kwPage.peekKey(); });
EM_JS(int, kw_js_should_yield, (), { return kwPage.shouldYield() ? 1 : 0; });
EM_ASYNC_JS(void, kw_js_yield, (), { await kwPage.yieldToPage(); });
EM_ASYNC_JS(int, kw_js_persist, (), { return await kwPage.persist(); });
EM_JS(void, kw_js_ended, (int status), { kwPage.ended(status); });
EM_ASYNC_JS(void, kw_js_stay, (), { await new Promise(() => {}); });
EM_JS(void, kw_js_picture, (int png, const char* name, const uint8_t* vram, int size), {
  kwPage.picture(png !== 0, UTF8ToString(name), HEAPU8.slice(vram, vram + size));
});
// clang-format on

namespace kw::host::web {

namespace {
// The page's answers to a key wait or test besides a KeyCode.
constexpr int kPageQuit = -1;
// Colours of the palmtop's display, as the window shows them (RGBA bytes in
// memory order: red first).
constexpr uint32_t Rgba(uint32_t rgb) {
  return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
constexpr uint32_t kInk = Rgba(0x1E2618);
constexpr uint32_t kPaper = Rgba(0xB7C4A2);
}  // namespace

WebHost::WebHost(Model model, std::vector<ScriptItem> script)
    : PalmtopHost(model), player_(std::move(script), &TakePicture, this) {}

void WebHost::TakePicture(void* self, const ScriptItem& item) {
  auto* host = static_cast<WebHost*>(self);
  kw_js_picture(item.kind == ScriptItem::Kind::Png, item.file.c_str(), host->vram_, kVideoBytes);
}

DosFile WebHost::Open(const char* path, OpenMode mode) {
  if (mode == OpenMode::WriteText || mode == OpenMode::WriteBinary) dirty_ = true;
  return PalmtopHost::Open(path, mode);
}

DosFile WebHost::CreateNew(const char* path, OpenMode mode) {
  dirty_ = true;
  return PalmtopHost::CreateNew(path, mode);
}

DosFile WebHost::CreateUnique(char* path, int size, OpenMode mode) {
  dirty_ = true;
  return PalmtopHost::CreateUnique(path, size, mode);
}

int WebHost::Remove(const char* path) {
  dirty_ = true;
  return PalmtopHost::Remove(path);
}

int WebHost::Replace(const char* from, const char* to) {
  dirty_ = true;
  return PalmtopHost::Replace(from, to);
}

void WebHost::Present() {
  for (int py = 0; py < kPageHeight; ++py)
    for (int px = 0; px < kPageWidth; ++px)
      pixels_[py * kPageWidth + px] = PageInk(vram_, px, py) ? kInk : kPaper;
  kw_js_present(pixels_, kPageWidth, kPageHeight);
}

void WebHost::Persist() {
  if (!dirty_) return;
  // A failure is shown on the page, which keeps the changes to try again.
  if (kw_js_persist() == 0) dirty_ = false;
}

uint16_t WebHost::WaitKey() {
  if (uint16_t key = player_.NextKey(); key != 0) return key;
  Present();
  Persist();
  for (;;) {
    int key = kw_js_wait_key();
    if (key == kPageQuit) Quit();
    if (key > 0) return static_cast<uint16_t>(key);
  }
}

bool WebHost::PollKey() {
  if (player_.ItemsLeft() > 0) return player_.Poll();
  if (kw_js_should_yield()) {
    Present();
    kw_js_yield();
  }
  return kw_js_peek_key() != 0;
}

uint16_t WebHost::WaitingKey() {
  if (player_.ItemsLeft() > 0) return player_.WaitingKey();
  int key = kw_js_peek_key();
  return key > 0 ? static_cast<uint16_t>(key) : 0;
}

void WebHost::VideoModeChanged() {
  kw_js_video_mode(graphics());
  if (graphics()) Present();
}

void WebHost::Quit() {
  if (!quitting_) {
    quitting_ = true;
    RequestQuit();
  }
  Exit(0);
}

void WebHost::Exit(int status) {
  std::fflush(nullptr);
  dirty_ = true;
  Persist();
  kw_js_ended(status);
  // The page lives on after the program (to start it again): the program
  // stays where it ended instead of unwinding the page's script.
  for (;;) kw_js_stay();
}

}  // namespace kw::host::web
