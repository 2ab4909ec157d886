// The window frontend: the page as the reader holds it, portrait 128 x 240,
// scaled by an integer factor with sharp pixels, in LCD-like colours. The
// window is shown while the display is in graphics mode and hidden in text
// mode, where the console the program was started from is the screen.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontends/interactive_host.h"
#include "frontends/frontend_modules.h"
#include "frontends/reader_keys.h"
#include "frontends/sdl/sdl_keys.h"
#include "machine/video.h"

// After our own headers: the X11 headers define many plain names as macros.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace kw::host {

namespace {

// Colours of the palmtop's display: dark ink on a grey-green background.
constexpr uint32_t kInk = 0x1E2618;
constexpr uint32_t kPaper = 0xB7C4A2;
constexpr uint8_t kFrame[3] = {0x4A, 0x52, 0x44};
constexpr int kMaxScale = 16;
// How long one wait for events lasts at most, so that an ending signal is
// seen soon even where it does not interrupt the wait.
constexpr int kWaitSliceMs = 100;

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

// The video drivers SDL falls back on that show nothing to anyone. Such a
// driver is taken only when the user names it in SDL_VIDEODRIVER.
bool ShowsNothing(const char* driver) {
  if (driver == nullptr) return true;
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (std::strcmp(driver, invisible) == 0) {
      const char* chosen = std::getenv("SDL_VIDEODRIVER");
      return chosen == nullptr || std::strstr(chosen, invisible) == nullptr;
    }
  }
  return false;
}

// Starts SDL's video on a display a person can see; false (with the reason
// in `why`) when there is none.
bool StartVideo(std::string* why) {
  // The ending signals are ours (they end the run the way 'q' does).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
    const char* display = std::getenv("DISPLAY");
    *why = std::string("no display to show a window on") +
           (display != nullptr && *display ? std::string(" (DISPLAY=") + display + " cannot be opened)"
                                           : std::string());
    SDL_Quit();
    return false;
  }
  return true;
}

class WindowHost;
WindowHost* g_window_host = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
int OnXError(Display*, XErrorEvent*);
int OnXIoError(Display*);
#endif

class WindowHost : public InteractiveHost {
 public:
  WindowHost(Model model, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : InteractiveHost(model), window_(window), renderer_(renderer), texture_(texture) {
    g_window_host = this;
    InstallEndingSignals(nullptr);
    WatchX11();
  }

  ~WindowHost() override {
    Close();
    g_window_host = nullptr;
  }

  // The connection to the display broke: nothing more can be drawn; the run
  // ends the way 'q' does, at once, as the display library would end the
  // process after this.
  [[noreturn]] void DisplayLost() {
    gone_ = true;
    RequestEnd();
    Quit();
  }
  // The display refused a request on the window (it was destroyed by another
  // program, say): the run ends the way 'q' does when the program next waits.
  void WindowBroken() {
    gone_ = true;
    RequestEnd();
  }

 protected:
  void Present() override { Present(false); }

  void Pump(int timeout_ms) override {
    SDL_Event event;
    if (timeout_ms != 0 && !Ending()) {
      int wait = timeout_ms < 0 ? kWaitSliceMs : std::min(timeout_ms, kWaitSliceMs);
      if (SDL_WaitEventTimeout(&event, wait)) Handle(event);
    }
    while (SDL_PollEvent(&event)) Handle(event);
    if (repaint_) Present(true);
  }

  void VideoModeChanged() override {
    if (window_ == nullptr || gone_) return;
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
  void WatchX11() {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      x11_window_ = info.info.x11.window;
      x11_display_ = info.info.x11.display;
      XSetErrorHandler(OnXError);
      XSetIOErrorHandler(OnXIoError);
      // Every X event also comes as a system event: a destroyed window is
      // seen that way.
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
#endif
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        RequestEnd();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestEnd();
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_SHOWN) {
          repaint_ = true;
        }
        break;
      case SDL_KEYDOWN:
        Queue(sdl::SdlKeyCode(event.key.keysym.sym, event.key.keysym.mod));
        break;
      case SDL_TEXTINPUT:
        Queue(sdl::SdlTextCode(event.text.text));
        break;
      case SDL_MOUSEWHEEL: {
        int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        Queue(WheelKey(y));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        // The renderer's logical size turns the position into page pixels.
        if (event.button.button == SDL_BUTTON_LEFT) {
          Queue(ClickKey(event.button.x, event.button.y, kPageWidth, kPageHeight));
        }
        break;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
      case SDL_SYSWMEVENT:
        if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
          const XEvent& x = event.syswm.msg->msg.x11.event;
          if (x.type == DestroyNotify && x.xdestroywindow.window == x11_window_) WindowBroken();
        }
        break;
#endif
      default:
        break;
    }
  }

  // Shows the display memory; only when it changed unless `force`.
  void Present(bool force) {
    repaint_ = false;
    if (renderer_ == nullptr || !shown_ || gone_) return;
    UpdateTitle();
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

  // "KW", and the name of the open text once the program opened one.
  void UpdateTitle() {
    if (open_text_host_name() == titled_) return;
    titled_ = open_text_host_name();
    std::string title = titled_.empty() ? "KW" : "KW - " + titled_;
    SDL_SetWindowTitle(window_, title.c_str());
    SetOldStyleTitle(title);
  }

  // SDL puts the UTF-8 title into WM_NAME marked as Latin-1 (_NET_WM_NAME it
  // sets right): WM_NAME gets Latin-1 where the title is all Latin-1, else
  // compound text, as window managers that read only WM_NAME expect.
  void SetOldStyleTitle(const std::string& title) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
    if (x11_display_ == nullptr) return;
    char* list[1] = {const_cast<char*>(title.c_str())};
    XTextProperty property;
    if (Xutf8TextListToTextProperty(x11_display_, list, 1, XStdICCTextStyle, &property) < 0) return;
    XSetWMName(x11_display_, x11_window_, &property);
    XFree(property.value);
#else
    (void)title;
#endif
  }

  void Close() {
    if (!gone_) {
      if (texture_ != nullptr) SDL_DestroyTexture(texture_);
      if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
      if (window_ != nullptr) SDL_DestroyWindow(window_);
      if (window_ != nullptr) SDL_Quit();
    }
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    shown_ = false;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
  ::Window x11_window_ = 0;
  Display* x11_display_ = nullptr;
#endif
  bool gone_ = false;  // the display or the window went away
  bool shown_ = false;
  bool repaint_ = false;
  bool have_shown_ = false;
  std::string titled_;
  uint8_t shown_vram_[kVideoBytes] = {};
  uint32_t pixels_[kPageWidth * kPageHeight] = {};
};

#if defined(SDL_VIDEO_DRIVER_X11) && defined(KW_HAVE_X11)
// An X error on the window (it is gone) ends the run the way 'q' does instead
// of the display library's default, which ends the process with nothing saved.
int OnXError(Display*, XErrorEvent*) {
  if (g_window_host != nullptr) g_window_host->WindowBroken();
  return 0;
}

// The connection broke (the display server ended): save and end now.
int OnXIoError(Display*) {
  if (g_window_host != nullptr) g_window_host->DisplayLost();
  return 0;
}
#endif

bool WindowDisplayAvailable() {
  bool named = false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') named = true;
  }
  if (!named) return false;
  std::string why;
  if (!StartVideo(&why)) return false;
  SDL_Quit();
  return true;
}

std::unique_ptr<PalmtopHost> MakeWindowHost(Model model, int scale) {
  std::string why;
  if (!StartVideo(&why)) {
    std::fprintf(stderr, "kw: cannot open a window: %s\n", why.c_str());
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
