// The web page's host: the palmtop played in a browser tab. The display
// memory is drawn on the page's canvas, the keys come from the page's events
// (the program's blocking key wait becomes a wait on them, through Asyncify),
// and the DOS drive C: lies in the browser's persistent storage. A key script
// from the page's URL fragment is played first, as the headless host plays
// its script.
#pragma once

#include <cstdint>
#include <vector>

#include "host/key_script.h"
#include "host/palmtop_host.h"
#include "machine/video.h"

namespace kw::host::web {

class WebHost : public PalmtopHost {
 public:
  WebHost(Model model, std::vector<ScriptItem> script);

  DosFile Open(const char* path, OpenMode mode) override;
  DosFile CreateNew(const char* path, OpenMode mode) override;
  DosFile CreateUnique(char* path, int size, OpenMode mode) override;
  int Remove(const char* path) override;
  int Replace(const char* from, const char* to) override;
  // Writes what changed to the browser's storage, tells the page that the
  // program ended with `status`, and ends.
  [[noreturn]] void Exit(int status) override;

 protected:
  // Draws the display, plays the script's next key, or writes what changed
  // to storage and waits for the page's next key. A quit from the page (the
  // tab hidden or closed, a book to open) ends the run the way 'q' does.
  uint16_t WaitKey() override;
  // The script's answer while it lasts, then whether the page holds a key;
  // lets the page draw and take events now and then, so that a long scan
  // shows and can be stopped.
  bool PollKey() override;
  uint16_t WaitingKey() override;
  void VideoModeChanged() override;

 private:
  static void TakePicture(void* self, const ScriptItem& item);
  void Present();
  // Writes the drive to the browser's storage when a file was written.
  void Persist();
  [[noreturn]] void Quit();

  KeyScriptPlayer player_;
  bool dirty_ = false;
  bool quitting_ = false;
  // The page as 128 x 240 RGBA pixels for the canvas.
  uint32_t pixels_[kPageWidth * kPageHeight] = {};
};

}  // namespace kw::host::web
