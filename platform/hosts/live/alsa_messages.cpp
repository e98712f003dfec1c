#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "alsa_messages_internal.h"

namespace {

std::mutex Lock;
std::string FirstMessage;

// The library's own type: snd_lib_error_handler_t of <alsa/error.h>.
void KeepMessage(const char*, int, const char*, int, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const std::lock_guard<std::mutex> hold(Lock);
  if (FirstMessage.empty()) FirstMessage = text;
}

}  // namespace

void CatchAlsaMessages() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  // Kept loaded for the rest of the run: the library holds on to the handler.
  static void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return;
  auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(KeepMessage);
}

std::string TakeFirstAlsaMessage() {
  const std::lock_guard<std::mutex> hold(Lock);
  std::string message;
  message.swap(FirstMessage);
  return message;
}
