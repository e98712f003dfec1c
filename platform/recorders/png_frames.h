// The PNG frames of an offline render, compressed and written in their order on a
// thread of their own, so that the frame loop only takes a copy of the screen. Each
// file holds exactly what the frame loop would have written itself.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "recorders/screen_picture.h"

class PngFrameWriter {
 public:
  PngFrameWriter();
  // Waits for the frames handed over so far.
  ~PngFrameWriter();
  PngFrameWriter(const PngFrameWriter&) = delete;
  PngFrameWriter& operator=(const PngFrameWriter&) = delete;

  // Hands the picture over to be written at path (only a regular file there is
  // replaced); waits while the workers are far behind.
  void Write(std::string path, SharedPicture picture);
  // The first frame that could not be written, as a sentence for the user.
  std::optional<std::string> Failure();
  // Waits until every frame handed over is written; false if one could not be.
  bool Finish();

 private:
  struct Workers;
  std::unique_ptr<Workers> workers_;
};
