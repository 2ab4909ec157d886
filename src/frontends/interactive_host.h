// The host the window and the terminal are built on: the program's keyboard
// calls answered from the key buffer, waiting for a key, ending the run the
// way 'q' does, and the name of the open text. Compiled into each frontend
// module, with the key buffer, the ending signals, the wake descriptor and
// the test hook beside it in this folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontends/ending_signals.h"
#include "frontends/key_buffer.h"
#include "host/palmtop_host.h"
#include "machine/keys.h"

namespace kw::host {

// The frontends' common host. A frontend supplies how the screen is brought
// up to date (Present), whether the page can be seen at all (PageVisible),
// and how it waits for its events (Pump); InteractiveHost answers the program's
// keyboard calls from the key buffer and ends the run on request.
class InteractiveHost : public PalmtopHost {
 public:
  explicit InteractiveHost(Model model) : PalmtopHost(model) {}

  // Notes the name of the text the program opens, for the frontend's title,
  // and watches its stream: once the program closes it, no text is open.
  DosFile Open(const char* path, OpenMode mode) override;

  // The host name of the open text ("War and Peace.txt"): the text the
  // program last opened, while its stream is open; empty before the first
  // and once the program closed it (back in the file selector after the
  // text was deleted, say).
  const std::string& open_text_host_name() const;

 protected:
  uint16_t WaitKey() final;
  bool PollKey() final;
  uint16_t WaitingKey() final;

  // Brings the screen up to date with the display memory (cheap when nothing
  // changed).
  virtual void Present() = 0;
  // False while the page cannot be seen (a terminal too small for it): keys
  // are then held in the buffer, not given to the program, until it can.
  virtual bool PageVisible() const { return true; }
  // Waits up to `timeout_ms` (-1: until something happens, 0: not at all)
  // for input, moves the keys that came into the buffer with Queue, and
  // notes an ending with RequestEnd. Returns early on an ending signal.
  virtual void Pump(int timeout_ms) = 0;

  // Adds a key the user typed; 0 is ignored.
  void Queue(KeyCode code);
  // The window was closed, the terminal or display went away: the run ends
  // the way 'q' does the next time the program waits or polls.
  void RequestEnd() { end_requested_ = true; }
  bool Ending() const { return end_requested_ || EndingSignalArrived(); }
  // Ends the run the way 'q' does: the program's quit handler closes the
  // text (saving its page index) and exits; without one (still starting)
  // exit with status 0.
  [[noreturn]] void Quit();
  // Present, with a failed allocation taken as a request to end (RequestEnd).
  void PresentOrEnd();

 private:
  // The text last opened, shared with its stream, which marks it closed.
  struct OpenText {
    std::string host_name;
    bool open = true;
  };
  class WatchedStream;

  KeyBuffer keys_;
  bool end_requested_ = false;
  bool quitting_ = false;
  std::shared_ptr<OpenText> open_text_;
};

}  // namespace kw::host
