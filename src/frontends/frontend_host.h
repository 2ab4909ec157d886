// What the window and the terminal share: the keyboard buffer, waiting for a
// key, ending the run the way 'q' does, the signals that end a run, the open
// text's name and the test hook. Compiled into each frontend module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/palmtop_host.h"
#include "machine/keys.h"

namespace kw::host {

// The palmtop's keyboard buffer: at most kCapacity keys wait; keys typed (or
// repeated) beyond that while the program is busy are dropped, so that a held
// key does not page on long after it was let go.
class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 16;

  // Adds `code` at the end; false (and nothing added) when full or 0.
  bool Push(KeyCode code);
  // The first key, 0 when none waits.
  KeyCode Front() const { return count_ == 0 ? 0 : keys_[first_]; }
  // Takes the first key off; 0 when none waits.
  KeyCode Pop();
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

 private:
  KeyCode keys_[kCapacity] = {};
  size_t first_ = 0;
  size_t count_ = 0;
};

// True for a file the program opens for reading that is the text being read:
// any name but KW's own files (configuration .CFG, page index .KWP, last-text
// file .SAV, fonts .FNT). `dos_path` as the program passed it.
bool IsTextName(const char* dos_path);
// The name part of a DOS or host path (after the last '\', '/' or ':').
std::string NamePart(const std::string& path);

// Signals that end a run. Hang-up, termination, interrupt, quit, the user
// signals, a broken pipe and the timers end it the way 'q' does (Ending()
// turns true and the waiting frontend wakes); a crash (segmentation fault,
// bus error, arithmetic error, illegal instruction, abort, bad system call,
// trap, resource limits) runs `restore` (which must be safe in a signal
// handler; none for nothing) and dies of the same signal. `restore` also
// runs at exit. Installs once; later calls only replace `restore`.
void InstallEndingSignals(void (*restore)());
// True once an ending signal came.
bool EndingSignalArrived();
// A descriptor that turns readable when an ending signal (or Wake) came, for
// poll; -1 when none could be made. DrainWakes empties it.
int WakeDescriptor();
void DrainWakes();
// Makes WakeDescriptor readable; safe in a signal handler.
void Wake();

// The frontends' common host. A frontend supplies how the screen is brought
// up to date (Present), whether the page can be seen at all (PageVisible),
// and how it waits for its events (Pump); FrontendHost answers the program's
// keyboard calls from the key buffer and ends the run on request.
class FrontendHost : public PalmtopHost {
 public:
  explicit FrontendHost(Model model) : PalmtopHost(model) {}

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

// Test hook of the interactive frontends: when the environment variable
// KW_FRONTEND_VRAM names a file, the frontend writes the display memory there
// (3840 bytes, physical order) each time it has presented the display and is
// about to wait for a key. The file is replaced in one step (written beside
// it, then renamed), so a reader never sees half of it.
void WriteVramForTests(const uint8_t* vram);

}  // namespace kw::host
