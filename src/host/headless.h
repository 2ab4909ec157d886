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
      : PalmtopHost(model), player_(std::move(script), &TakePicture, this) {}

  // Appends items to the end of the script.
  void AppendScript(std::vector<ScriptItem> items) { player_.Append(std::move(items)); }
  // Script items not yet used (keys, polls and pictures).
  size_t ItemsLeft() const { return player_.ItemsLeft(); }

 protected:
  // Runs the picture items at the head of the script, passes over {poll}
  // items and delivers the next key. When the script has run out: one line
  // on the error stream and Exit(3).
  uint16_t WaitKey() override;
  // Skipping picture items: a {poll} next is taken and answers false; a key
  // written after {ahead} answers true once the pictures before it are
  // written (the key stays); anything else answers false.
  bool PollKey() override { return player_.Poll(); }
  uint16_t WaitingKey() override { return player_.WaitingKey(); }

 private:
  // Writes the file a picture item names.
  static void TakePicture(void* self, const ScriptItem& item);
  KeyScriptPlayer player_;
};

}  // namespace kw::host
