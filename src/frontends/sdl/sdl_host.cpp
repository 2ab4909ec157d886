// The window frontend: the page as the reader holds it, portrait 128 x 240,
// scaled by an integer factor with sharp pixels, in LCD-like colours. The
// window is shown while the display is in graphics mode and hidden in text
// mode, where the console the program was started from is the screen.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "frontends/frontends.h"
#include "machine/video.h"
#include "frontends/sdl/sdl_keys.h"

namespace kw::host {

namespace {

// Colours of the palmtop's display: dark ink on a grey-green background.
constexpr uint32_t kInk = 0x1E2618;
constexpr uint32_t kPaper = 0xB7C4A2;
constexpr uint8_t kFrame[3] = {0x4A, 0x52, 0x44};
constexpr int kMaxScale = 16;
constexpr size_t kKeyBuffer = 16;

// The factor that makes the page as large as the screen's usable area allows.
int FittingScale() {
  SDL_Rect area;
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return 2;
  // Leave room for the window's title bar and frame.
  int scale = std::min(area.w / kPageWidth, (area.h - 64) / kPageHeight);
  return std::clamp(scale, 1, kMaxScale);
}

int ScaleFromEnvironment() {
  const char* text = std::getenv("KW_SCALE");
  if (text == nullptr) return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > kMaxScale) return 0;
  return static_cast<int>(value);
}

class WindowHost : public PalmtopHost {
 public:
  WindowHost(Model model, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : PalmtopHost(model), window_(window), renderer_(renderer), texture_(texture) {}

  ~WindowHost() override { Close(); }

 protected:
  uint16_t WaitKey() override {
    Present(false);
    WriteVramForTests(vram_);
    for (;;) {
      if (quit_) Quit();
      if (!keys_.empty()) {
        uint16_t key = keys_.front();
        keys_.pop_front();
        return key;
      }
      SDL_Event event;
      if (SDL_WaitEvent(&event)) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
      if (repaint_) Present(true);
    }
  }

  bool PollKey() override {
    Present(false);
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    if (repaint_) Present(true);
    return quit_ || !keys_.empty();
  }

  uint16_t WaitingKey() override { return keys_.empty() ? 0 : keys_.front(); }

  void VideoModeChanged() override {
    if (window_ == nullptr) return;
    if (graphics() && !shown_) {
      std::fflush(stdout);
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
      SDL_StartTextInput();
      shown_ = true;
      Present(true);
    } else if (!graphics() && shown_) {
      SDL_HideWindow(window_);
      shown_ = false;
    }
  }

  void BeforeExit() override { Close(); }

 private:
  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN) {
          repaint_ = true;
        }
        break;
      case SDL_KEYDOWN: {
        KeyCode code = sdl::SdlKeyCode(event.key.keysym.sym, event.key.keysym.mod);
        if (code != 0) Queue(code);
        break;
      }
      case SDL_TEXTINPUT: {
        KeyCode code = sdl::SdlTextCode(event.text.text);
        if (code != 0) Queue(code);
        break;
      }
      default:
        break;
    }
  }

  // Like the palmtop's keyboard buffer, at most kKeyBuffer keys wait; keys
  // typed (or repeated) beyond that while the program is busy are dropped,
  // so that a held key does not page on long after it was let go.
  void Queue(KeyCode code) {
    if (keys_.size() < kKeyBuffer) keys_.push_back(code);
  }

  // Shows the display memory; only when it changed unless `force`.
  void Present(bool force) {
    repaint_ = false;
    if (renderer_ == nullptr || !shown_) return;
    if (!force && have_shown_ && std::memcmp(shown_vram_, vram_, kVideoBytes) == 0) return;
    std::memcpy(shown_vram_, vram_, kVideoBytes);
    have_shown_ = true;
    for (int py = 0; py < kPageHeight; ++py) {
      for (int px = 0; px < kPageWidth; ++px) {
        pixels_[py * kPageWidth + px] = PageInk(vram_, px, py) ? kInk : kPaper;
      }
    }
    SDL_UpdateTexture(texture_, nullptr, pixels_, kPageWidth * 4);
    SDL_SetRenderDrawColor(renderer_, kFrame[0], kFrame[1], kFrame[2], 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  // Ends the run the way 'q' does: the program's quit handler closes the text
  // (saving its page index) and exits; without one (still starting) exit 0.
  [[noreturn]] void Quit() {
    if (!quitting_) {
      quitting_ = true;
      RequestQuit();
    }
    Exit(0);
    std::exit(0);  // Exit does not return; this keeps the compiler sure of it
  }

  void Close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (window_ != nullptr) SDL_Quit();
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    shown_ = false;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::deque<uint16_t> keys_;
  bool quit_ = false;
  bool quitting_ = false;
  bool shown_ = false;
  bool repaint_ = false;
  bool have_shown_ = false;
  uint8_t shown_vram_[kVideoBytes] = {};
  uint32_t pixels_[kPageWidth * kPageHeight] = {};
};

bool WindowDisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::unique_ptr<PalmtopHost> MakeWindowHost(Model model, int scale) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "kw: cannot open a window: %s\n", SDL_GetError());
    return nullptr;
  }
  if (scale <= 0 || scale > kMaxScale) scale = ScaleFromEnvironment();
  if (scale <= 0) scale = FittingScale();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Window* window = SDL_CreateWindow("KW", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kPageWidth * scale, kPageHeight * scale,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (renderer == nullptr && window != nullptr) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   kPageWidth, kPageHeight)
               : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "kw: cannot open a window: %s\n", SDL_GetError());
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return nullptr;
  }
  // Whole pixels whatever size the user drags the window to.
  SDL_RenderSetLogicalSize(renderer, kPageWidth, kPageHeight);
  SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
  SDL_SetWindowMinimumSize(window, kPageWidth, kPageHeight);
  return std::make_unique<WindowHost>(model, window, renderer, texture);
}

}  // namespace
}  // namespace kw::host

extern "C" bool kw_window_display_available() { return kw::host::WindowDisplayAvailable(); }

extern "C" kw::host::PalmtopHost* kw_make_window_host(kw::host::Model model, int scale) {
  return kw::host::MakeWindowHost(model, scale).release();
}
