// Videos of the screen with the chip's sound, written beside the running demo:
//   .mp4   H.264 (High profile, 4:2:0) and AAC: what players, editors and video
//          sites take as it is;
//   .mkv   lossless H.264 in RGB and FLAC: every decoded picture is the PNG of its
//          frame enlarged, pixel for pixel;
//   .webm  VP9 and Opus.
// Each emulated pixel becomes a block of whole pixels (video_picture.h); the scope
// layout adds the five voices' oscilloscopes under the picture. Pictures
// carry their own times on the machine timeline, or stand on the grid of a frame
// rate for as long as they were shown; picture and sound share one timeline, so
// they cannot drift apart. The sound is the recording's own emulated chip,
// resampled from 49716 Hz to 48 kHz.
//
// The frame loop hands over a copy of each frame and the chip's writes; one thread
// of the recording scales and encodes the pictures, another runs its chip and
// encodes the sound. An offline render waits when they fall behind, so nothing is
// lost. A recording beside the live demo never holds it up: if its queues fill, it
// says so and stops, and the file is closed properly. Whatever ends the run, the
// file plays up to its last few seconds. A live recording whose file fails (a
// read-only or full folder) keeps what of it plays and removes a file that plays
// nothing, so no broken file is left behind.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "recorders/screen_picture.h"
#include "recorders/video_kind.h"
#include "recorders/video_layout.h"
#include "recorders/video_picture.h"

struct VideoSettings {
  VideoKind kind = VideoKind::kMp4;
  VideoSize size;  // the picture's; the frame is the layout's (video_layout.h)
  int fps = 0;     // 0: every picture at its own time
  VideoLayout layout = VideoLayout::kPicture;
};

class VideoRecording {
 public:
  enum class Pace {
    kWait,    // the frame loop waits for the encoders (offline)
    kGiveUp,  // the recording stops rather than hold the frame loop up (live)
  };
  virtual ~VideoRecording() = default;

  // The frame loop's side. A frame is shown from its time until the next one's.
  virtual void AddFrame(SharedPicture picture) = 0;
  // Ends the recording at machine time `time` and closes the file on a thread of
  // its own, without waiting.
  virtual void Stop(double time) = 0;
  // Ends the recording at `time` (unless it was stopped) and waits until the file
  // is closed: false if any of it could not be written.
  virtual bool Finish(double time) = 0;
  // Neither stopped nor finished.
  virtual bool Recording() const = 0;

  // Where the recording stands, for the frame loop to tell the user; it never waits.
  enum class Stage {
    kOpening,    // kGiveUp: the file is being made on the recording's thread
    kRecording,  // the file takes the pictures and the sound
    kClosing,    // stopped (or it could not be opened): the file is being completed
    kWhole,      // closed, complete up to where it was stopped
    // A write failed (reported on standard error when it did). kGiveUp keeps the
    // file when it plays, up to PlaysFor() seconds, and removes it when it does
    // not; kWait leaves it as it is (kCut, PlaysFor() 0).
    kCut,
    kRemoved,
  };
  virtual Stage Now() const = 0;
  virtual double PlaysFor() const = 0;
  virtual const std::string& Path() const = 0;
};

// Starts a recording at the current machine time: it hears every chip write from
// now on and is finished with the chip's outputs (FinishChipOutputs) unless it is
// finished or stopped before. kWait opens the file at once and gives nothing, with
// the reason in error, if it cannot; kGiveUp opens it on the recording's thread, so
// the frame loop never waits, and reports a failure from there.
std::shared_ptr<VideoRecording> StartVideoRecording(const std::string& path,
                                                    const VideoSettings& settings,
                                                    VideoRecording::Pace pace, std::string& error);
