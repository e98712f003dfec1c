// The keyboard Buffer: a ring of 15 keys of one or two bytes, fixed in size, so a
// flood of keys costs nothing but the keys that are dropped.
#include "pc/keyboard.h"

#include <array>
#include <cstdint>

#include "machine/host.h"
#include "machine/keys.h"
#include "machine/reset.h"

namespace {

struct Key {
  std::array<char, 2> bytes{};
  std::uint8_t length = 0;
};

struct KeyBuffer {
  std::array<Key, kKeyBufferSize> keys{};
  int head = 0;  // the oldest key
  int count = 0;
};

KeyBuffer Buffer;

}  // namespace

bool PushKey(std::string_view key) {
  if (key.empty() || key.size() > 2) return false;  // not a key the PC could give
  if (Buffer.count == kKeyBufferSize) return false;
  Key& slot = Buffer.keys[(Buffer.head + Buffer.count) % kKeyBufferSize];
  slot.length = static_cast<std::uint8_t>(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) slot.bytes[i] = key[i];
  ++Buffer.count;
  return true;
}

std::string ReadKey() {
  Host().pumpEvents();  // keys typed in the window arrive here
  if (Buffer.count == 0) return "";
  const Key& key = Buffer.keys[Buffer.head];
  std::string result(key.bytes.data(), key.length);
  Buffer.head = (Buffer.head + 1) % kKeyBufferSize;
  --Buffer.count;
  return result;
}

void ResetKeyboard() {
  Buffer = KeyBuffer{};
}
