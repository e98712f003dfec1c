// The keyboard's side of the key buffer: where a host puts the keys it receives.
#pragma once
#include <string_view>

// Keys wait in a buffer of 15 like the PC's; keys that arrive while it is full are dropped.
constexpr int kKeyBufferSize = 15;

// A key arrives, in the form ReadKey gives it back; false when the buffer was full
// and the key was dropped.
bool PushKey(std::string_view key);
