// The keyboard buffer: a ring of 15 keys of one or two bytes, fixed in size, so a
// flood of keys costs nothing but the keys that are dropped.
#include "platform/keyboard.h"

#include <array>
#include <cstdint>

#include "platform/host.h"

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

KeyBuffer buffer;

}  // namespace

bool PushKey(std::string_view key) {
  if (key.empty() || key.size() > 2) return false;  // not a key the PC could give
  if (buffer.count == kKeyBufferSize) return false;
  Key& slot = buffer.keys[(buffer.head + buffer.count) % kKeyBufferSize];
  slot.length = static_cast<std::uint8_t>(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) slot.bytes[i] = key[i];
  ++buffer.count;
  return true;
}

std::string ReadKey() {
  HostPumpEvents();  // keys typed in the window arrive here
  if (buffer.count == 0) return "";
  const Key& key = buffer.keys[buffer.head];
  std::string result(key.bytes.data(), key.length);
  buffer.head = (buffer.head + 1) % kKeyBufferSize;
  --buffer.count;
  return result;
}

void ResetKeyboard() {
  buffer = KeyBuffer{};
}
