// The MP4 of a render is written in fragments, so that a run cut short still leaves
// a file that plays. Once it is complete it is copied, packet for packet, into one
// plain MP4 with its index at the front, the form every player, editor and video
// site takes, and put in its place.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "library_faults_internal.h"
#include "video_encoder_internal.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kInjectedError = AVERROR(ENOMEM);

// av_strerror fills the text even for a code it does not know, so there is a message to show
// either way.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Gives back what Copy has opened on whichever path it returns. The output's file handle is closed
// before its context is freed, because freeing the context does not close it.
struct Contexts {
  AVFormatContext* in = nullptr;
  AVFormatContext* out = nullptr;
  AVPacket* packet = nullptr;
  ~Contexts() {
    avformat_close_input(&in);
    if (out != nullptr && out->pb != nullptr) avio_closep(&out->pb);
    avformat_free_context(out);
    av_packet_free(&packet);
  }
};

// Copies the packets without decoding them, so picture and sound data stay as they were encoded.
// False leaves a reason in error and perhaps a half-written file at `to`, which the caller
// removes.
bool Copy(const std::string& from, const std::string& to,
          const std::map<std::int64_t, std::int64_t>& durations, std::string& error) {
  Contexts c;
  int code = InjectedFault("rewrite:avformat_open_input")
                 ? kInjectedError
                 : avformat_open_input(&c.in, from.c_str(), nullptr, nullptr);
  if (code >= 0) code = avformat_find_stream_info(c.in, nullptr);
  if (code < 0) {
    error = "cannot read it back: " + AvError(code);
    return false;
  }
  code = InjectedFault("rewrite:avformat_alloc_output_context2")
             ? kInjectedError
             : avformat_alloc_output_context2(&c.out, nullptr, "mp4", to.c_str());
  c.packet = av_packet_alloc();
  if (code < 0 || c.packet == nullptr) {
    error = "out of memory";
    return false;
  }
  // The streams are made in the input's order, so a packet's stream_index means the same stream on
  // both sides.
  for (unsigned k = 0; k < c.in->nb_streams; ++k) {
    const AVStream* source = c.in->streams[k];
    AVStream* copy = avformat_new_stream(c.out, nullptr);
    if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, source->codecpar) < 0) {
      error = "out of memory";
      return false;
    }
    // Zero lets the MP4 muxer pick its own tag for the codec.
    copy->codecpar->codec_tag = 0;
    // Only a wish: writing the header may settle on another time base, hence the rescaling of each
    // packet below.
    copy->time_base = source->time_base;
    copy->sample_aspect_ratio = source->sample_aspect_ratio;
    copy->avg_frame_rate = source->avg_frame_rate;
    av_dict_copy(&copy->metadata, source->metadata, 0);
  }
  av_dict_copy(&c.out->metadata, c.in->metadata, 0);
  code = InjectedFault("rewrite:avio_open") ? kInjectedError
                                            : avio_open(&c.out->pb, to.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    error = AvError(code);
    return false;
  }
  LibraryOptions options;
  options.Set("movflags", "+faststart");
  code = InjectedFault("rewrite:avformat_write_header")
             ? kInjectedError
             : avformat_write_header(c.out, &options.entries);
  // The loop ends on any negative code; AVERROR_EOF alone means that everything was read and
  // written.
  while (code >= 0 && (code = av_read_frame(c.in, c.packet)) >= 0) {
    const AVStream* source = c.in->streams[c.packet->stream_index];
    // The durations are looked up by presentation time in the input's time base, so this must come
    // before the rescaling. A packet without an entry keeps the duration it was read with.
    if (c.packet->stream_index == 0) {
      if (auto found = durations.find(c.packet->pts); found != durations.end()) {
        c.packet->duration = found->second;
      }
    }
    av_packet_rescale_ts(c.packet, source->time_base,
                         c.out->streams[c.packet->stream_index]->time_base);
    // The byte position in the old file means nothing in the new one; -1 marks it unknown.
    c.packet->pos = -1;
    // The call takes over the packet's data and leaves the packet blank, so the next read can use
    // it again without an unref.
    code = InjectedFault("rewrite:av_interleaved_write_frame")
               ? kInjectedError
               : av_interleaved_write_frame(c.out, c.packet);
  }
  // The trailer writes the index and, with faststart, moves it ahead of the data.
  if (code == AVERROR_EOF) code = av_write_trailer(c.out);
  // Closed here rather than left to the destructor, so that an error in the last flush is noticed.
  // The pointer becomes null, and the destructor does not close it again.
  if (code >= 0) code = avio_closep(&c.out->pb);
  if (code < 0) {
    error = AvError(code);
    return false;
  }
  return true;
}

}  // namespace

// The new file is built beside the old one and renamed over it, which stays within one file system
// and swaps them in one step. Until then the fragmented file is untouched, so a failure still
// leaves it in place.
bool RewriteMp4WithIndexFirst(const std::string& path,
                              const std::map<std::int64_t, std::int64_t>& durations,
                              std::string& error) {
  std::string temporary = path + ".XXXXXX";
  const int descriptor = InjectedFault("rewrite:mkstemp") ? -1 : mkstemp(temporary.data());
  if (descriptor < 0) {
    error = "cannot make a temporary file beside it";
    return false;
  }
  // The finished file keeps the permissions the fragmented one was created with.
  struct stat status;
  if (stat(path.c_str(), &status) == 0) fchmod(descriptor, status.st_mode & 07777);
  // Only the name is needed from here on: Copy opens the file again by its path.
  close(descriptor);
  if (!Copy(path, temporary, durations, error) || InjectedFault("rewrite:rename") ||
      std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Copy gives its own reason; an empty error means that the renaming failed.
    if (error.empty()) error = "cannot put the finished file in its place";
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
