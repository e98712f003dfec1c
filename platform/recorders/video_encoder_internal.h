// One video file, its encoders and its container, through FFmpeg's libraries.
//
// While it is written the file is always playable up to its last few seconds:
// MP4 is written in fragments and rewritten as one plain file with its index in
// front ("fast start") when it is closed; Matroska is written in clusters of a
// second. A run ended by anything, SIGKILL and power cuts included, leaves a file
// that plays.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recorders/video_recording.h"
#include "scope_voices_internal.h"

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct AVAudioFifo;
struct SwrContext;

// Options for one FFmpeg call; whatever the call leaves of them (all of them when it
// fails before taking them) is freed with the object, on every path.
struct LibraryOptions {
  LibraryOptions() = default;
  ~LibraryOptions();
  LibraryOptions(const LibraryOptions&) = delete;
  LibraryOptions& operator=(const LibraryOptions&) = delete;
  void Set(const char* key, const char* value);
  AVDictionary* entries = nullptr;
};

// Open and Close on one thread; the pictures from one thread and the sound from
// one thread (these may be others), each in order.
class VideoEncoder {
 public:
  // The file's time 0 is machine time `start`.
  VideoEncoder(std::string path, const VideoSettings& settings, double start);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Creates the file and starts its encoders; false with a sentence in error.
  bool Open(std::string& error);
  // The picture, shown from its time (the first one from time 0) until machine
  // time `until`; in the scope layout with each voice's sound from its time on,
  // reaching past `until` by kScopeLookAhead when it can.
  void AddPicture(const ScreenPicture& picture, double until, const VoiceSounds* sounds = nullptr);
  void EndPictures();
  // Interleaved stereo 16-bit frames at the chip's rate, continuing from time 0.
  void AddSound(std::span<const std::int16_t> frames);
  void EndSound();
  // Completes and closes the file; false if any part of it could not be written
  // (reported once on standard error). A video that never got a picture is not
  // kept: it is removed, and that reported.
  bool Close();
  bool Failed();
  const std::string& Path() const { return path_; }

 private:
  bool OpenPicture(std::string& error);
  bool OpenSound(std::string& error);
  // The frame of the picture, its voices' traces from `later` seconds after its time.
  bool Draw(const ScreenPicture& picture, const VoiceSounds* sounds, double later);
  void EncodePicture(AVFrame* frame);
  void EncodeSound(AVFrame* frame);
  void Mux(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
  void Fail(const std::string& reason);
  void DrainSoundFifo(bool all);
  // Room for this many resampled frames, as the resampler wants its planes.
  void Scratch(int samples, std::uint8_t* (&planes)[2]);

  std::string path_;
  VideoSettings settings_;
  double start_;
  AVFormatContext* format_ = nullptr;
  bool headerWritten_ = false;
  std::mutex muxing_;  // the container, and failure_
  std::string failure_;

  // Picture side.
  AVCodecContext* picture_ = nullptr;
  AVStream* pictureStream_ = nullptr;
  AVFrame* pictureFrame_ = nullptr;
  AVPacket* picturePacket_ = nullptr;
  bool firstPicture_ = true;
  std::int64_t nextSlot_ = 0;                          // with a frame rate: the next grid slot
  std::map<std::int64_t, std::int64_t> duration_;      // pts -> duration, until muxed
  std::map<std::int64_t, std::int64_t> mp4Durations_;  // the same as muxed, for the rewrite
  std::vector<std::uint8_t> band_;                     // the scope layout's, drawn each picture

  // Sound side.
  AVCodecContext* sound_ = nullptr;
  AVStream* soundStream_ = nullptr;
  AVFrame* soundFrame_ = nullptr;
  AVPacket* soundPacket_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  std::int64_t soundSamples_ = 0;  // samples handed to the encoder
  std::vector<std::uint8_t> scratch_;
};

// Rewrites a fragmented MP4 at path as one plain MP4 with its index first, through
// a temporary file beside it; the fragmented file stays if that fails. The
// pictures (the first stream) get their durations from durations (pts -> duration).
bool RewriteMp4WithIndexFirst(const std::string& path,
                              const std::map<std::int64_t, std::int64_t>& durations,
                              std::string& error);
