// Where an installed program keeps its song: the data folder beside its own
// prefix (PREFIX/share/galvorine for PREFIX/bin/galvorine), found from the running
// executable, so any install prefix works and nothing is fixed at build time but
// the way from one folder to the other.
#pragma once
#include <string>

// The installed data folder, or empty when there is none: a build tree has none,
// so its program and tests never read an installed song.
std::string InstalledDataFolder();
