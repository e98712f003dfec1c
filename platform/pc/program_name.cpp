// The program's name for its messages; see machine/program_name.h.
#include "machine/program_name.h"

#include <atomic>

namespace {

std::atomic<const char*> Name{"galvorine"};

}  // namespace

void NameProgram(const char* name) {
  Name.store(name);
}

const char* ProgramName() {
  return Name.load();
}
