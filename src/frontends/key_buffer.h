// The palmtop's keyboard buffer as the interactive frontends keep it.
#pragma once

#include <cstddef>

#include "machine/keys.h"

namespace kw::host {

// At most kCapacity keys wait; keys typed (or repeated) beyond that while the
// program is busy are dropped, so that a held key does not page on long after
// it was let go.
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

}  // namespace kw::host
