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

 protected:
  uint16_t WaitKey() override;  // exits with status 3 when the script runs out
  bool PollKey() override;

 private:
  void RunDumpsBeforeNextKey();
  std::vector<ScriptItem> script_;
  size_t next_ = 0;
};

}  // namespace kw::host
