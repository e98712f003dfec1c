// The GD3 tag that ends a VGM file: what players show of the track. Both VGM
// writers of the project end their files with it, the render's recording
// (StartVgmRecording) and the song tool's loop (galvorine-song vgm).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VgmTrack {
  std::string title;   // UTF-8, as the others
  std::string author;  // empty when the song names none
  std::string madeBy;  // the program that wrote the file
};

// The tag's bytes: "Gd3 ", version 1.00, the length of the text, then eleven
// null-terminated UTF-16LE strings: the English and Japanese names of the track,
// the game and the system, the author in both, the date, who made the file and the
// notes. The game is GALVORINE and the system an IBM PC/AT with an AdLib card; the
// Japanese names, the date and the notes stay empty. A byte of the UTF-8 that
// starts no valid sequence becomes U+FFFD.
std::vector<std::uint8_t> MakeVgmTag(const VgmTrack& track);
