// How well the sound and the pictures of a rendered video agree, measured from its
// decoded streams against two files of the same render that hold the exact machine
// timeline: the WAV (sample n at n / 49716 s) and the VGM (each register write at
// its own time).
//
// A row of the song sounds from its first register write. It is played at the end
// of its frame's wait, and the next frame appears right after it (the row's writes
// are the only time that passes), so in a video in sync the row's first sound and
// the start of that next picture coincide. Frame k plays row (k - 1) mod 64; rows
// without events write nothing, which the song file tells.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/song.h"
#include "tests/video/media_reader.h"

namespace av_sync {

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The left channel of a 16-bit stereo WAV with a 44-byte header.
inline std::vector<float> WavLeft(const std::string& path) {
  const std::vector<unsigned char> wav = ReadBytes(path);
  std::vector<float> left;
  for (std::size_t at = 44; at + 4 <= wav.size(); at += 4) {
    left.push_back(static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
  }
  return left;
}

// The time of each register write of a YM3812 VGM, in seconds.
inline std::vector<double> VgmWriteTimes(const std::string& path) {
  const std::vector<unsigned char> vgm = ReadBytes(path);
  std::vector<double> times;
  if (vgm.size() < 0x40) return times;
  std::size_t at = 0x34 + Le32(vgm, 0x34);
  std::int64_t waited = 0;
  while (at < vgm.size()) {
    const unsigned char command = vgm[at];
    if (command == 0x5A) {
      times.push_back(waited / 44100.0);
      at += 3;
    } else if (command == 0x61) {
      waited += vgm[at + 1] | vgm[at + 2] << 8;
      at += 3;
    } else {
      break;
    }
  }
  return times;
}

// Which of the loop's rows write anything, from the pattern file.
inline std::array<bool, kSongRows> RowsWithEvents(const std::string& mtpPath) {
  const std::vector<unsigned char> file = ReadBytes(mtpPath);
  std::array<bool, kSongRows> events{};
  for (int row = 0; row < kSongRows; ++row) {
    for (int ch = 0; ch < kSongChannels; ++ch) {
      const std::size_t at = kMemoryImageHeaderBytes + PatternCellByte(ch, row);
      if (at + 1 < file.size() && (file[at] != kEmptyCellByte || file[at + 1] != kEmptyCellByte)) {
        events[row] = true;
      }
    }
  }
  return events;
}

// The first write of each row after the start-up, with the frame that played it:
// writes more than 50 ms apart belong to different rows (rows are at least 0.1 s
// apart). The start-up's writes and row 0's run together and are left out.
struct RowSound {
  long frame;   // the frame whose wait the row ended
  double time;  // machine time of its first write
};
inline std::vector<RowSound> RowSounds(const std::vector<double>& writes,
                                       const std::array<bool, kSongRows>& events, long frames) {
  std::vector<double> firsts;
  for (std::size_t k = 0; k < writes.size(); ++k) {
    if (k == 0 || writes[k] - writes[k - 1] > 0.05) firsts.push_back(writes[k]);
  }
  std::vector<RowSound> rows;
  std::size_t group = 1;
  for (long frame = 2; frame <= frames && group < firsts.size(); ++frame) {
    if (!events[(frame - 1) % kSongRows]) continue;
    rows.push_back({frame, firsts[group++]});
  }
  return rows;
}

// The mean absolute level in bins of `bin` seconds from time `from` on.
inline std::vector<double> Envelope(const std::vector<float>& x, int rate, double start,
                                    double from, double to, double bin) {
  std::vector<double> levels;
  for (double t = from; t < to; t += bin) {
    const long a = std::lround((t - start) * rate), b = std::lround((t + bin - start) * rate);
    double sum = 0;
    long n = 0;
    for (long i = std::max(0L, a); i < b && i < static_cast<long>(x.size()); ++i, ++n) {
      sum += std::abs(x[i]);
    }
    levels.push_back(n > 0 ? sum / n : 0);
  }
  return levels;
}

// How much later the decoded sound is than the WAV, over the WAV's [from, to): first
// to the millisecond by the levels, then to the sample by the waveforms.
inline double SoundLag(const DecodedSound& sound, const std::vector<float>& wav, int wavRate,
                       double from, double to) {
  constexpr double kBin = 0.001;
  constexpr int kLongest = 200;  // milliseconds either way
  const std::vector<double> reference = Envelope(wav, wavRate, 0, from, to, kBin);
  double best = -1e300;
  int coarse = 0;
  for (int lag = -kLongest; lag <= kLongest; ++lag) {
    const std::vector<double> shifted =
        Envelope(sound.samples, sound.rate, sound.start, from + lag * kBin, to + lag * kBin, kBin);
    double dot = 0;
    for (std::size_t i = 0; i < reference.size() && i < shifted.size(); ++i) {
      dot += reference[i] * shifted[i];
    }
    if (dot > best) {
      best = dot;
      coarse = lag;
    }
  }
  // Sample by sample within two milliseconds of it, the WAV read between its samples.
  const auto wavAt = [&](double t) {
    const double p = t * wavRate;
    const long i = static_cast<long>(std::floor(p));
    if (i < 0 || i + 1 >= static_cast<long>(wav.size())) return 0.0;
    return wav[i] + (p - i) * (wav[i + 1] - wav[i]);
  };
  const long first = std::lround((from - sound.start) * sound.rate);
  const long last = std::lround((to - sound.start) * sound.rate);
  best = -1e300;
  double lagSeconds = coarse * kBin;
  const int span = sound.rate / 500;
  for (int step = -span; step <= span; ++step) {
    const double lag = coarse * kBin + static_cast<double>(step) / sound.rate;
    double dot = 0;
    for (long i = std::max(first, 0L); i < last && i < static_cast<long>(sound.samples.size());
         ++i) {
      dot += sound.samples[i] * wavAt(sound.start + static_cast<double>(i) / sound.rate - lag);
    }
    if (dot > best) {
      best = dot;
      lagSeconds = lag;
    }
  }
  return lagSeconds;
}

// For each row in [from, to) of machine time: where the picture after it starts,
// less where its first sound is in the file (0 when in sync).
inline std::vector<double> SyncErrors(const std::vector<RowSound>& rows,
                                      const std::vector<DecodedPicture>& pictures, double lag,
                                      double from, double to) {
  std::vector<double> errors;
  for (const RowSound& row : rows) {
    if (row.time < from || row.time >= to) continue;
    // Frame k is picture k - 1; the one after the row is picture k.
    if (row.frame >= static_cast<long>(pictures.size())) continue;
    errors.push_back(pictures[row.frame].time - (row.time + lag));
  }
  return errors;
}

inline double Largest(const std::vector<double>& errors) {
  double largest = 0;
  for (double e : errors) largest = std::max(largest, std::abs(e));
  return largest;
}

}  // namespace av_sync
