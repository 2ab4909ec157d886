/*
 * Keeps waiting keys in a ring, oldest at first_, count_ long.
 */
#include "frontends/key_buffer.h"

namespace kw::host {

bool KeyBuffer::Push(KeyCode code) {
  if (code == 0 || count_ == kCapacity) return false;
  // With first_ 14 and count_ 3, slot 1 is filled.
  keys_[(first_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}

KeyCode KeyBuffer::Pop() {
  if (count_ == 0) return 0;
  KeyCode code = keys_[first_];
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return code;
}

}  // namespace kw::host
