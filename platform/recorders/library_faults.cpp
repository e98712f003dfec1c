#include "library_faults_internal.h"

#ifdef GALVORINE_FAULTS
#include <atomic>
#include <cstdlib>
#include <string>

namespace {

struct Fault {
  std::string seam;  // empty: none asked for
  long call = 1;     // which call at the seam fails, from 1
};

const Fault& Asked() {
  static const Fault fault = [] {
    Fault asked;
    const char* text = std::getenv("GALVORINE_FAULT");
    if (text == nullptr) return asked;
    asked.seam = text;
    if (const std::size_t at = asked.seam.rfind('@'); at != std::string::npos) {
      asked.call = std::atol(asked.seam.c_str() + at + 1);
      asked.seam.erase(at);
    }
    return asked;
  }();
  return fault;
}

std::atomic<long> Calls{0};

}  // namespace

bool InjectedFault(const char* seam) {
  const Fault& fault = Asked();
  if (fault.seam.empty() || fault.seam != seam) return false;
  return Calls.fetch_add(1) + 1 == fault.call;
}
#endif
