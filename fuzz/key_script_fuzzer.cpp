// Fuzz target: the headless key script, as --keys and --keys-file give it.
//
// The parser accepts a script or refuses it with a message and nothing
// added; a script accepted is played to its end, every key read and polled,
// and it yields no key 0 before its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<kw::host::ScriptItem> items;
  std::string error;
  if (!kw::host::ParseKeyScript(text, &items, &error)) {
    KW_FUZZ_CHECK(items.empty() && !error.empty());
    return 0;
  }
  size_t keys = 0;
  for (const kw::host::ScriptItem& item : items) {
    if (item.kind == kw::host::ScriptItem::Kind::Key) {
      KW_FUZZ_CHECK(item.key != 0);
      ++keys;
    }
  }
  size_t pictures = 0;
  kw::host::KeyScriptPlayer player(
      std::move(items), [](void* count, const kw::host::ScriptItem&) { ++*static_cast<size_t*>(count); },
      &pictures);
  // Read and poll in turn, as a program that scans does.
  size_t read = 0;
  for (size_t turn = 0; turn < 4 * size + 8; ++turn) {
    if (turn % 3 == 1 && player.Poll()) KW_FUZZ_CHECK(player.WaitingKey() != 0);
    if (player.NextKey() == 0) break;
    ++read;
  }
  KW_FUZZ_CHECK(read == keys);
  KW_FUZZ_CHECK(player.ItemsLeft() == 0);
  return 0;
}
