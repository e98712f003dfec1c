#include "library_faults_internal.h"

#ifdef GALVORINE_FAULTS
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> Failed{false};

}  // namespace

bool InjectedFault(const char* seam) {
  static const std::string asked = [] {
    const char* text = std::getenv("GALVORINE_FAULT");
    return std::string(text == nullptr ? "" : text);
  }();
  // The first call at the seam fails, and only that one: what handles the failure
  // may call the library again on its way out.
  return !asked.empty() && asked == seam && !Failed.exchange(true);
}
#endif
