#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "chip/backends.h"
#include "chip/chip_reports.h"
#include "console/printable.h"
#include "library_faults_internal.h"
#include "machine/timeline.h"
#include "recorders/output_claims.h"
#include "scope_view_internal.h"
#include "video_encoder_internal.h"
#include "video_probe_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int kSoundRate = 48000;
constexpr int kChannels = 2;
// A keyframe this often: players seek to it, and each MP4 fragment starts at one.
constexpr double kKeyframeSeconds = 2.0;
// MP4 fragments and Matroska clusters are closed, and written out, this often.
constexpr const char* kFragmentMicroseconds = "1000000";
constexpr const char* kClusterMilliseconds = "1000";
// Frame threads hold pictures back, so more of them cost memory and delay the
// file behind the render; eight keep a 3200x2400 encode well ahead of the demo.
constexpr int kEncoderThreads = 8;
// Time bases without a frame rate: MP4's usual 90 kHz; Matroska counts milliseconds.
constexpr int kMp4Ticks = 90000;
constexpr int kMatroskaTicks = 1000;

struct KindInfo {
  VideoKind kind;
  const char* container;
  const char* videoCodec;
  AVPixelFormat pixels;
  const char* soundCodec;
  AVSampleFormat samples;
  std::int64_t soundBitRate;  // 0: lossless
};

constexpr KindInfo kKinds[] = {
    {VideoKind::kMp4, "mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", AV_SAMPLE_FMT_FLTP, 192000},
    {VideoKind::kMkv, "matroska", "libx264rgb", AV_PIX_FMT_RGB24, "flac", AV_SAMPLE_FMT_S16, 0},
    {VideoKind::kWebm, "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", AV_SAMPLE_FMT_FLT,
     160000},
};

const KindInfo& InfoOf(VideoKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

// What an injected failure of a library call returns in place of the call's own.
constexpr int kInjectedError = AVERROR(ENOMEM);

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg's libraries speak only when something went wrong, and then as we do.
void LibraryLog(void* object, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR || ProbingCutFile()) return;
  char line[1024];
  int prefix = 1;
  av_log_format_line2(object, level, format, arguments, line, sizeof line, &prefix);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) ReportChipProblem("video: " + text);
}

void QuietLibraries() {
  static const bool done = [] {
    av_log_set_callback(LibraryLog);
    return true;
  }();
  (void)done;
}

int EncoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kEncoderThreads)));
}

// The voices' sounds `seconds` after where they start (none before it).
VoiceSounds Later(const VoiceSounds& sounds, double seconds) {
  const auto skip = static_cast<std::size_t>(std::max(0.0, std::ceil(seconds * kOplNativeRate)));
  VoiceSounds later;
  for (std::size_t k = 0; k < later.size(); ++k) {
    later[k] = sounds[k].subspan(std::min(skip, sounds[k].size()));
  }
  return later;
}

}  // namespace

VideoEncoder::VideoEncoder(std::string path, const VideoSettings& settings, double start)
    : path_(std::move(path)), settings_(settings), start_(start) {
  QuietLibraries();
}

VideoEncoder::~VideoEncoder() {
  if (format_ != nullptr && format_->pb != nullptr) avio_closep(&format_->pb);
  avformat_free_context(format_);
  avcodec_free_context(&picture_);
  av_frame_free(&pictureFrame_);
  av_packet_free(&picturePacket_);
  avcodec_free_context(&sound_);
  av_frame_free(&soundFrame_);
  av_packet_free(&soundPacket_);
  swr_free(&resampler_);
  if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
}

bool VideoEncoder::Open(std::string& error) {
  const KindInfo& info = InfoOf(settings_.kind);
  int code = InjectedFault("file:avformat_alloc_output_context2")
                 ? kInjectedError
                 : avformat_alloc_output_context2(&format_, nullptr, info.container, path_.c_str());
  if (code < 0) {
    error = "cannot write " + PrintableText(path_) + ": this FFmpeg cannot write " +
            info.container + " files: " + AvError(code);
    return false;
  }
  if (!OpenPicture(error) || !OpenSound(error)) {
    error.insert(0, "cannot write " + PrintableText(path_) + ": ");
    return false;
  }
  code = InjectedFault("file:avio_open")
             ? kInjectedError
             : avio_open(&format_->pb, WritingPlace(path_).c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    error = "cannot write " + PrintableText(path_) + ": " + AvError(code);
    return false;
  }
  av_dict_set(&format_->metadata, "title", "GALVORINE", 0);
  // Every packet goes to the file at once, so what is rendered is on disk.
  format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  LibraryOptions options;
  if (settings_.kind == VideoKind::kMp4) {
    options.Set("movflags", "frag_keyframe+delay_moov+default_base_moof");
    options.Set("frag_duration", kFragmentMicroseconds);
  } else {
    options.Set("cluster_time_limit", kClusterMilliseconds);
  }
  code = InjectedFault("file:avformat_write_header")
             ? kInjectedError
             : avformat_write_header(format_, &options.entries);
  if (code < 0) {
    error = "cannot write " + PrintableText(path_) + ": " + AvError(code);
    avio_closep(&format_->pb);
    unlink(WritingPlace(path_).c_str());
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool VideoEncoder::OpenPicture(std::string& error) {
  const KindInfo& info = InfoOf(settings_.kind);
  const AVCodec* codec = InjectedFault("picture:avcodec_find_encoder_by_name")
                             ? nullptr
                             : avcodec_find_encoder_by_name(info.videoCodec);
  if (codec == nullptr) {
    error = "this FFmpeg has no " + std::string(info.videoCodec) + " encoder";
    return false;
  }
  picture_ =
      InjectedFault("picture:avcodec_alloc_context3") ? nullptr : avcodec_alloc_context3(codec);
  if (picture_ == nullptr) {
    error = "out of memory";
    return false;
  }
  const VideoFrame frame = FrameOf(settings_.size, settings_.layout);
  picture_->width = frame.width;
  picture_->height = frame.height;
  picture_->pix_fmt = info.pixels;
  int num = 1, den = 1;
  settings_.size.PixelAspect(num, den);
  picture_->sample_aspect_ratio = AVRational{num, den};
  // Without a frame rate the nominal one is a frame every two clock ticks.
  const double nominalFps = settings_.fps > 0 ? settings_.fps : kTicksPerSecond / 2;
  if (settings_.fps > 0) {
    picture_->time_base = AVRational{1, settings_.fps};
    picture_->framerate = AVRational{settings_.fps, 1};
  } else {
    picture_->time_base =
        AVRational{1, settings_.kind == VideoKind::kMp4 ? kMp4Ticks : kMatroskaTicks};
    picture_->framerate = AVRational{1193182, 2 * 65536};
  }
  const int keyframeFrames =
      std::max(1, static_cast<int>(std::lround(kKeyframeSeconds * nominalFps)));
  picture_->gop_size = keyframeFrames;
  picture_->thread_count = EncoderThreads();
  if (info.pixels == AV_PIX_FMT_RGB24) {
    picture_->colorspace = AVCOL_SPC_RGB;
    picture_->color_range = AVCOL_RANGE_JPEG;
    picture_->color_primaries = AVCOL_PRI_BT709;
    picture_->color_trc = AVCOL_TRC_IEC61966_2_1;
  } else {
    picture_->colorspace = AVCOL_SPC_BT709;
    picture_->color_range = AVCOL_RANGE_MPEG;
    picture_->color_primaries = AVCOL_PRI_BT709;
    picture_->color_trc = AVCOL_TRC_BT709;
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
    picture_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  // The encoder looks ahead a second at most, so the file on disk is never more
  // than a few seconds behind the render.
  const std::string lookahead =
      std::to_string(std::clamp(static_cast<int>(std::lround(nominalFps)), 1, 40));
  LibraryOptions options;
  switch (settings_.kind) {
    case VideoKind::kMp4:
      // The picture is flat colour with sharp edges: x264's psychovisual tuning
      // spends bits on a texture that is not there and rings at the edges, so it is
      // tuned for fidelity, which keeps nearly every pixel within a few levels of
      // its colour. At 3200x2400 "superfast" is twice as fast as "faster" and as
      // faithful, for a file a half larger.
      options.Set("preset", "superfast");
      options.Set("tune", "psnr");
      options.Set("profile", "high");
      options.Set("crf", "18");
      // Sharp pixels on black gain nothing from B-frames (the file grows by a tenth
      // with them), and without them every picture is decoded in the order shown.
      options.Set("bf", "0");
      options.Set("rc-lookahead", lookahead.c_str());
      break;
    case VideoKind::kMkv:
      options.Set("preset", "superfast");
      options.Set("qp", "0");
      options.Set("bf", "0");
      options.Set("rc-lookahead", lookahead.c_str());
      break;
    case VideoKind::kWebm:
      picture_->bit_rate = 0;  // constant quality
      options.Set("crf", "30");
      options.Set("deadline", "good");
      options.Set("cpu-used", "4");
      options.Set("row-mt", "1");
      options.Set("tile-columns", "2");
      options.Set("lag-in-frames", lookahead.c_str());
      break;
  }
  const int code = InjectedFault("picture:avcodec_open2")
                       ? kInjectedError
                       : avcodec_open2(picture_, codec, &options.entries);
  if (code < 0) {
    error = "cannot start the " + std::string(info.videoCodec) + " encoder: " + AvError(code);
    return false;
  }
  pictureStream_ = avformat_new_stream(format_, nullptr);
  pictureFrame_ = InjectedFault("picture:av_frame_alloc") ? nullptr : av_frame_alloc();
  picturePacket_ = av_packet_alloc();
  if (pictureStream_ == nullptr || pictureFrame_ == nullptr || picturePacket_ == nullptr) {
    error = "out of memory";
    return false;
  }
  avcodec_parameters_from_context(pictureStream_->codecpar, picture_);
  pictureStream_->time_base = picture_->time_base;
  pictureStream_->sample_aspect_ratio = picture_->sample_aspect_ratio;
  if (settings_.fps > 0) pictureStream_->avg_frame_rate = picture_->framerate;
  pictureFrame_->format = picture_->pix_fmt;
  pictureFrame_->width = picture_->width;
  pictureFrame_->height = picture_->height;
  pictureFrame_->sample_aspect_ratio = picture_->sample_aspect_ratio;
  pictureFrame_->colorspace = picture_->colorspace;
  pictureFrame_->color_range = picture_->color_range;
  pictureFrame_->color_primaries = picture_->color_primaries;
  pictureFrame_->color_trc = picture_->color_trc;
  if (InjectedFault("picture:av_frame_get_buffer") || av_frame_get_buffer(pictureFrame_, 0) < 0) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool VideoEncoder::OpenSound(std::string& error) {
  const KindInfo& info = InfoOf(settings_.kind);
  const AVCodec* codec = InjectedFault("sound:avcodec_find_encoder_by_name")
                             ? nullptr
                             : avcodec_find_encoder_by_name(info.soundCodec);
  if (codec == nullptr) {
    error = "this FFmpeg has no " + std::string(info.soundCodec) + " encoder";
    return false;
  }
  sound_ = InjectedFault("sound:avcodec_alloc_context3") ? nullptr : avcodec_alloc_context3(codec);
  if (sound_ == nullptr) {
    error = "out of memory";
    return false;
  }
  sound_->sample_fmt = info.samples;
  sound_->sample_rate = kSoundRate;
  av_channel_layout_default(&sound_->ch_layout, kChannels);
  sound_->time_base = AVRational{1, kSoundRate};
  if (info.soundBitRate > 0) sound_->bit_rate = info.soundBitRate;
  if (info.samples == AV_SAMPLE_FMT_S16) sound_->bits_per_raw_sample = 16;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) sound_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code =
      InjectedFault("sound:avcodec_open2") ? kInjectedError : avcodec_open2(sound_, codec, nullptr);
  if (code < 0) {
    error = "cannot start the " + std::string(info.soundCodec) + " encoder: " + AvError(code);
    return false;
  }
  soundStream_ = avformat_new_stream(format_, nullptr);
  soundFrame_ = av_frame_alloc();
  soundPacket_ = InjectedFault("sound:av_packet_alloc") ? nullptr : av_packet_alloc();
  if (soundStream_ == nullptr || soundFrame_ == nullptr || soundPacket_ == nullptr) {
    error = "out of memory";
    return false;
  }
  avcodec_parameters_from_context(soundStream_->codecpar, sound_);
  soundStream_->time_base = sound_->time_base;

  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, kChannels);
  code = InjectedFault("sound:swr_alloc_set_opts2")
             ? kInjectedError
             : swr_alloc_set_opts2(&resampler_, &sound_->ch_layout, sound_->sample_fmt, kSoundRate,
                                   &stereo, AV_SAMPLE_FMT_S16, kOplNativeRate, 0, nullptr);
  if (code >= 0) code = InjectedFault("sound:swr_init") ? kInjectedError : swr_init(resampler_);
  if (code < 0) {
    error = "cannot resample the sound: " + AvError(code);
    return false;
  }
  const int frameSize = sound_->frame_size > 0 ? sound_->frame_size : 4096;
  fifo_ = InjectedFault("sound:av_audio_fifo_alloc")
              ? nullptr
              : av_audio_fifo_alloc(sound_->sample_fmt, kChannels, 4 * frameSize);
  soundFrame_->format = sound_->sample_fmt;
  soundFrame_->sample_rate = kSoundRate;
  soundFrame_->nb_samples = frameSize;
  av_channel_layout_copy(&soundFrame_->ch_layout, &sound_->ch_layout);
  if (fifo_ == nullptr || av_frame_get_buffer(soundFrame_, 0) < 0) {
    error = "out of memory";
    return false;
  }
  return true;
}

void VideoEncoder::Fail(const std::string& reason) {
  std::lock_guard lock(muxing_);
  if (!failure_.empty()) return;
  failure_ = "cannot write " + PrintableText(path_) + ": " + reason;
  ReportChipProblem(failure_);
}

bool VideoEncoder::Failed() {
  std::lock_guard lock(muxing_);
  return !failure_.empty();
}

void VideoEncoder::Mux(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
  // Opus starts 6.5 ms early, with samples its decoder drops. Matroska stores such
  // a delay once (CodecDelay) and every block of the track that much later; left
  // negative, FFmpeg would move the pictures later instead, out of sync.
  if (codec == sound_ && settings_.kind == VideoKind::kWebm && codec->initial_padding > 0) {
    packet->pts += codec->initial_padding;
    packet->dts += codec->initial_padding;
  }
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  packet->stream_index = stream->index;
  // The MP4 demuxer hands the pictures of a fragmented file back without their
  // durations; the rewrite with the index first puts them back.
  if (settings_.kind == VideoKind::kMp4 && stream == pictureStream_) {
    mp4Durations_[packet->pts] = packet->duration;
  }
  int code = 0;
  {
    std::lock_guard lock(muxing_);
    if (!failure_.empty()) {
      av_packet_unref(packet);
      return;
    }
    code = InjectedFault("file:av_interleaved_write_frame")
               ? kInjectedError
               : av_interleaved_write_frame(format_, packet);
  }
  if (code < 0) Fail(AvError(code));
}

void VideoEncoder::AddPicture(const ScreenPicture& picture, double until,
                              const VoiceSounds* sounds) {
  if (!headerWritten_ || Failed()) return;
  const AVRational base = picture_->time_base;
  const auto ticks = [&](double time) {
    return static_cast<std::int64_t>(std::llround((time - start_) * base.den / base.num));
  };
  std::int64_t first = 0, last = 0;  // the picture's pts, and the pts after it
  if (settings_.fps > 0) {
    // Grid slot n (at n / fps) shows the last picture that appeared at or before it.
    last = static_cast<std::int64_t>(std::ceil((until - start_) * settings_.fps - 1e-9));
    first = nextSlot_;
    if (last <= first) return;  // shown for less than a slot: never on the grid
    nextSlot_ = last;
  } else {
    first = firstPicture_ ? 0 : ticks(picture.time);
    last = ticks(until);
    if (last <= first) return;  // shown for less than a tick of the time base
  }
  firstPicture_ = false;

  if (!Draw(picture, sounds, 0)) return;
  if (settings_.fps > 0) {
    for (std::int64_t slot = first; slot < last; ++slot) {
      // The scope layout's traces move on with the grid, each slot's from its time.
      const double later = start_ + static_cast<double>(slot) / settings_.fps - picture.time;
      if (sounds != nullptr && slot > first && !Draw(picture, sounds, later)) return;
      pictureFrame_->pts = slot;
      pictureFrame_->pkt_duration = 1;
      duration_[slot] = 1;
      EncodePicture(pictureFrame_);
    }
  } else {
    pictureFrame_->pts = first;
    pictureFrame_->pkt_duration = last - first;
    duration_[first] = last - first;
    EncodePicture(pictureFrame_);
  }
}

bool VideoEncoder::Draw(const ScreenPicture& picture, const VoiceSounds* sounds, double later) {
  if (InjectedFault("picture:av_frame_make_writable") ||
      av_frame_make_writable(pictureFrame_) < 0) {
    Fail("out of memory");
    return false;
  }
  const bool rgb = picture_->pix_fmt == AV_PIX_FMT_RGB24;
  if (settings_.layout == VideoLayout::kScope) {
    VoiceSounds heard{};
    if (sounds != nullptr) heard = Later(*sounds, later);
    if (rgb) {
      ComposeScopeFrameRgb(picture, settings_.size, heard, band_, pictureFrame_->data[0],
                           pictureFrame_->linesize[0]);
    } else {
      ComposeScopeFrameYuv420(picture, settings_.size, heard, band_, pictureFrame_->data,
                              pictureFrame_->linesize);
    }
  } else if (rgb) {
    ScaleToRgb(picture, settings_.size, pictureFrame_->data[0], pictureFrame_->linesize[0]);
  } else {
    ScaleToYuv420(picture, settings_.size, pictureFrame_->data, pictureFrame_->linesize);
  }
  return true;
}

void VideoEncoder::EndPictures() {
  if (headerWritten_) EncodePicture(nullptr);
}

void VideoEncoder::EncodePicture(AVFrame* frame) {
  int code = InjectedFault("picture:avcodec_send_frame") ? kInjectedError
                                                         : avcodec_send_frame(picture_, frame);
  if (code < 0) {
    Fail("the picture encoder failed: " + AvError(code));
    return;
  }
  while ((code = InjectedFault("picture:avcodec_receive_packet")
                     ? kInjectedError
                     : avcodec_receive_packet(picture_, picturePacket_)) >= 0) {
    // Encoders reorder pictures; each packet gets back the duration of its own,
    // so the file ends exactly where its last picture ends.
    if (auto found = duration_.find(picturePacket_->pts); found != duration_.end()) {
      picturePacket_->duration = found->second;
      duration_.erase(found);
    }
    Mux(picturePacket_, picture_, pictureStream_);
  }
  if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
    Fail("the picture encoder failed: " + AvError(code));
  }
}

void VideoEncoder::AddSound(std::span<const std::int16_t> frames) {
  if (!headerWritten_ || Failed() || frames.empty()) return;
  const int count = static_cast<int>(frames.size() / kChannels);
  const int room = swr_get_out_samples(resampler_, count);
  std::uint8_t* planes[kChannels];
  Scratch(room, planes);
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(frames.data())};
  const int got = InjectedFault("sound:swr_convert")
                      ? kInjectedError
                      : swr_convert(resampler_, planes, room, in, count);
  if (got < 0) {
    Fail("cannot resample the sound: " + AvError(got));
    return;
  }
  av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got);
  DrainSoundFifo(false);
}

void VideoEncoder::Scratch(int samples, std::uint8_t* (&planes)[2]) {
  const std::size_t bytes =
      static_cast<std::size_t>(samples) * av_get_bytes_per_sample(sound_->sample_fmt) * kChannels;
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  // A planar format gets one plane per channel, each half of the room; a packed
  // one uses the first alone.
  planes[0] = scratch_.data();
  planes[1] = scratch_.data() + bytes / kChannels;
}

void VideoEncoder::EndSound() {
  if (!headerWritten_ || Failed()) return;
  // What the resampler still holds, then a last short frame, then the encoder's own.
  for (;;) {
    const int room = swr_get_out_samples(resampler_, 0);
    if (room <= 0) break;
    std::uint8_t* planes[kChannels];
    Scratch(room, planes);
    const int got = swr_convert(resampler_, planes, room, nullptr, 0);
    if (got <= 0) break;
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got);
  }
  DrainSoundFifo(true);
  EncodeSound(nullptr);
}

void VideoEncoder::DrainSoundFifo(bool all) {
  const int frameSize = sound_->frame_size > 0 ? sound_->frame_size : 4096;
  for (;;) {
    const int waiting = av_audio_fifo_size(fifo_);
    if (waiting == 0 || (waiting < frameSize && !all)) return;
    const int n = std::min(waiting, frameSize);
    if (InjectedFault("sound:av_frame_make_writable") || av_frame_make_writable(soundFrame_) < 0) {
      Fail("out of memory");
      return;
    }
    soundFrame_->nb_samples = n;
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(soundFrame_->data), n);
    soundFrame_->pts = soundSamples_;
    soundSamples_ += n;
    EncodeSound(soundFrame_);
  }
}

void VideoEncoder::EncodeSound(AVFrame* frame) {
  int code = InjectedFault("sound:avcodec_send_frame") ? kInjectedError
                                                       : avcodec_send_frame(sound_, frame);
  if (code < 0) {
    Fail("the sound encoder failed: " + AvError(code));
    return;
  }
  while ((code = InjectedFault("sound:avcodec_receive_packet")
                     ? kInjectedError
                     : avcodec_receive_packet(sound_, soundPacket_)) >= 0) {
    Mux(soundPacket_, sound_, soundStream_);
  }
  if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
    Fail("the sound encoder failed: " + AvError(code));
  }
}

LibraryOptions::~LibraryOptions() {
  av_dict_free(&entries);
}

void LibraryOptions::Set(const char* key, const char* value) {
  av_dict_set(&entries, key, value, 0);
}

bool VideoEncoder::Close() {
  if (!headerWritten_) return false;
  headerWritten_ = false;
  if (firstPicture_) {
    // No picture, no video; and FFmpeg's Matroska writer leaves a file without a
    // single packet unreadable.
    avio_closep(&format_->pb);
    unlink(WritingPlace(path_).c_str());
    Fail("the recording ended before its first picture");
    return false;
  }
  int code = 0;
  {
    std::lock_guard lock(muxing_);
    code = InjectedFault("file:av_write_trailer") ? kInjectedError : av_write_trailer(format_);
  }
  if (code < 0) Fail(AvError(code));
  code = avio_closep(&format_->pb);
  if (InjectedFault("file:avio_closep")) code = kInjectedError;
  if (code < 0) Fail(AvError(code));
  if (Failed()) return false;
  if (settings_.kind == VideoKind::kMp4) {
    std::string error;
    if (!RewriteMp4WithIndexFirst(WritingPlace(path_), mp4Durations_, error)) Fail(error);
  }
  return !Failed();
}
