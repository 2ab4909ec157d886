#include "frontends/interactive_host.h"

#include <cstdlib>
#include <new>
#include <memory>
#include <utility>

#include "frontends/text_name.h"
#include "frontends/vram_for_tests.h"

namespace kw::host {

// The open text's stream as the program sees it: every call goes to the
// stream itself; closing it, or letting it go, marks the text closed.
class InteractiveHost::WatchedStream final : public DosStream {
 public:
  WatchedStream(DosFile stream, std::shared_ptr<OpenText> text)
      : stream_(std::move(stream)), text_(std::move(text)) {}
  ~WatchedStream() override { text_->open = false; }

  int ReadLine(char* buf, int size) override { return stream_->ReadLine(buf, size); }
  int ReadLineAt(char* buf, int size, int64_t* start, bool* plain) override {
    return stream_->ReadLineAt(buf, size, start, plain);
  }
  size_t Buffered(const char** bytes, int64_t* start) override {
    return stream_->Buffered(bytes, start);
  }
  void Skip(size_t n) override { stream_->Skip(n); }
  size_t Read(void* buf, size_t size) override { return stream_->Read(buf, size); }
  bool Write(const void* buf, size_t size) override { return stream_->Write(buf, size); }
  bool Seek(int64_t offset, SeekFrom from) override { return stream_->Seek(offset, from); }
  int64_t Tell() override { return stream_->Tell(); }
  int Close() override {
    text_->open = false;
    return stream_->Close();
  }

 private:
  DosFile stream_;
  std::shared_ptr<OpenText> text_;
};

DosFile InteractiveHost::Open(const char* path, OpenMode mode) {
  DosFile file = PalmtopHost::Open(path, mode);
  if (!file || mode != OpenMode::ReadText || !IsTextName(path)) return file;
  std::string host_path = drives().Resolve(path, true);
  open_text_ = std::make_shared<OpenText>();
  open_text_->host_name = NamePart(host_path.empty() ? std::string(path) : host_path);
  return std::make_unique<WatchedStream>(std::move(file), open_text_);
}

const std::string& InteractiveHost::open_text_host_name() const {
  static const std::string kNone;
  return open_text_ && open_text_->open ? open_text_->host_name : kNone;
}

void InteractiveHost::Queue(KeyCode code) { keys_.Push(code); }

uint16_t InteractiveHost::WaitKey() {
  bool written = false;
  for (;;) {
    PresentOrEnd();
    if (Ending()) Quit();
    if (PageVisible()) {
      if (!written) {
        WriteVramForTests(vram_);
        written = true;
      }
      if (!keys_.empty()) return keys_.Pop();
    }
    Pump(-1);
  }
}

bool InteractiveHost::PollKey() {
  PresentOrEnd();
  if (!Ending() && (keys_.empty() || !PageVisible())) {
    Pump(0);
    PresentOrEnd();
  }
  return Ending() || (PageVisible() && !keys_.empty());
}

uint16_t InteractiveHost::WaitingKey() { return PageVisible() ? keys_.Front() : 0; }

void InteractiveHost::PresentOrEnd() {
  // A picture of the page that cannot be had (a terminal or window far
  // larger than a screen, memory exhausted) must not lose the reader's
  // place: the run ends as for 'q', the text closed with its index saved.
  try {
    Present();
  } catch (const std::bad_alloc&) {
    RequestEnd();
  }
}

void InteractiveHost::Quit() {
  if (!quitting_) {
    quitting_ = true;
    RequestQuit();
  }
  Exit(0);
  std::exit(0);  // Exit does not return; this keeps the compiler sure of it
}

}  // namespace kw::host
