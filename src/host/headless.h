// The headless frontend: keys from a script, pictures written on request.
#pragma once

#include <cstddef>
#include <vector>

#include "host/key_script.h"
#include "host/palmtop_host.h"

namespace kw::host {

class HeadlessHost : public PalmtopHost {
 public:
  HeadlessHost(Model model, std::vector<ScriptItem> script)
      : PalmtopHost(model), script_(std::move(script)) {}

  // Appends items to the end of the script.
  void AppendScript(std::vector<ScriptItem> items);
  // Script items not yet used (keys, polls and pictures).
  size_t ItemsLeft() const { return script_.size() - next_; }

 protected:
  // Runs the picture items at the head of the script, passes over {poll}
  // items and delivers the next key. When the script has run out: one line
  // on the error stream and Exit(3).
  uint16_t WaitKey() override;
  // Skipping picture items: a {poll} next is taken and answers false; a key
  // written after {ahead} answers true once the pictures before it are
  // written (the key stays); anything else answers false.
  bool PollKey() override;
  uint16_t WaitingKey() override;

 private:
  void RunDump(const ScriptItem& item);
  // Index of the first item at or after next_ that is not a picture.
  size_t NextNonDump() const;
  std::vector<ScriptItem> script_;
  size_t next_ = 0;
};

}  // namespace kw::host
