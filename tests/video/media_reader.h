// Reads a video file back through FFmpeg's libraries, as a player would: every
// picture with its presentation time, and the sound as mono samples at 48 kHz from
// the time of its first sample.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

struct DecodedPicture {
  double time = 0;  // seconds
  int width = 0, height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  std::vector<std::uint8_t> rgb;  // filled for RGB pictures (gbrp) when asked for
};

struct DecodedSound {
  double start = 0;  // seconds: the time of samples[0]
  int rate = 0;
  std::vector<float> samples;  // the channels' mean
};

namespace media_reader {

struct Input {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  // A file cut off by a kill may end in half a packet: that one, at the very end and
  // only there, is the cut rather than a fault.
  bool cutShort = false;
  ~Input() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  bool Open(const std::string& path, AVMediaType type, std::string& error) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      error = "cannot open " + path;
      return false;
    }
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
      error = "no stream of that type in " + path;
      return false;
    }
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->pkt_timebase = format->streams[stream]->time_base;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (avcodec_open2(codec, decoder, nullptr) < 0) {
      error = "cannot decode " + path;
      return false;
    }
    return true;
  }

  // Every decoded frame, in presentation order, to each(frame); false on an error.
  bool Decode(const std::function<void(AVFrame*)>& each, std::string& error) {
    bool draining = false;
    for (;;) {
      int code = avcodec_receive_frame(codec, frame);
      if (code == 0) {
        each(frame);
        continue;
      }
      if (code == AVERROR_EOF) return true;
      if (code != AVERROR(EAGAIN)) {
        error = "decoding failed";
        return false;
      }
      if (draining) return true;
      for (;;) {
        code = av_read_frame(format, packet);
        if (code < 0) {
          avcodec_send_packet(codec, nullptr);
          draining = true;
          break;
        }
        if (packet->stream_index != stream) {
          av_packet_unref(packet);
          continue;
        }
        code = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        if (code < 0) {
          if (!cutShort || MorePacketsFollow()) {
            error = "a packet could not be decoded";
            return false;
          }
          avcodec_send_packet(codec, nullptr);
          draining = true;
        }
        break;
      }
    }
  }

  bool MorePacketsFollow() {
    while (av_read_frame(format, packet) >= 0) {
      const bool ours = packet->stream_index == stream;
      av_packet_unref(packet);
      if (ours) return true;
    }
    return false;
  }

  double Seconds(std::int64_t pts) const {
    return pts * av_q2d(format->streams[stream]->time_base);
  }
};

}  // namespace media_reader

// Every picture of the file; with rgb, RGB pictures come with their pixels.
// A file cut off by a kill (cutShort) may end in half a packet.
inline bool ReadPictures(const std::string& path, bool rgb, std::vector<DecodedPicture>& pictures,
                         std::string& error, bool cutShort = false) {
  av_log_set_level(AV_LOG_ERROR);
  media_reader::Input input;
  input.cutShort = cutShort;
  if (!input.Open(path, AVMEDIA_TYPE_VIDEO, error)) return false;
  return input.Decode(
      [&](AVFrame* frame) {
        DecodedPicture picture;
        picture.time = input.Seconds(frame->best_effort_timestamp);
        picture.width = frame->width;
        picture.height = frame->height;
        picture.format = static_cast<AVPixelFormat>(frame->format);
        if (rgb && picture.format == AV_PIX_FMT_GBRP) {
          picture.rgb.resize(static_cast<std::size_t>(frame->width) * frame->height * 3);
          for (int y = 0; y < frame->height; ++y) {
            const std::uint8_t* g = frame->data[0] + y * frame->linesize[0];
            const std::uint8_t* b = frame->data[1] + y * frame->linesize[1];
            const std::uint8_t* r = frame->data[2] + y * frame->linesize[2];
            std::uint8_t* out = &picture.rgb[static_cast<std::size_t>(y) * frame->width * 3];
            for (int x = 0; x < frame->width; ++x) {
              out[3 * x] = r[x];
              out[3 * x + 1] = g[x];
              out[3 * x + 2] = b[x];
            }
          }
        }
        pictures.push_back(std::move(picture));
      },
      error);
}

// A decoded 8-bit Y'CbCr 4:2:0 picture (BT.709, studio range) as packed RGB, each
// chroma sample standing for its own 2x2 block of pixels, as the encoder saw it:
// no filter that would blur the colour across blocks beyond what 4:2:0 itself does.
inline std::vector<std::uint8_t> RgbOfYuv420(const AVFrame* frame) {
  constexpr double kKr = 0.2126, kKb = 0.0722;
  const auto byte = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(255 * v), 0L, 255L));
  };
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
  for (int y = 0; y < frame->height; ++y) {
    const std::uint8_t* luma = frame->data[0] + y * frame->linesize[0];
    const std::uint8_t* cb = frame->data[1] + (y / 2) * frame->linesize[1];
    const std::uint8_t* cr = frame->data[2] + (y / 2) * frame->linesize[2];
    std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * frame->width * 3];
    for (int x = 0; x < frame->width; ++x, out += 3) {
      const int half = x / 2;  // the chroma sample of the pixel's block
      const double l = (luma[x] - 16) / 219.0;
      const double pb = (cb[half] - 128) / 224.0, pr = (cr[half] - 128) / 224.0;
      const double r = l + 2 * (1 - kKr) * pr, b = l + 2 * (1 - kKb) * pb;
      out[0] = byte(r);
      out[1] = byte((l - kKr * r - kKb * b) / (1 - kKr - kKb));
      out[2] = byte(b);
    }
  }
  return rgb;
}

// Each picture of the file, in presentation order, to each(number from 1, frame).
inline bool ForEachPicture(const std::string& path,
                           const std::function<void(int, const AVFrame*)>& each,
                           std::string& error) {
  av_log_set_level(AV_LOG_ERROR);
  media_reader::Input input;
  if (!input.Open(path, AVMEDIA_TYPE_VIDEO, error)) return false;
  int number = 0;
  return input.Decode([&](AVFrame* frame) { each(++number, frame); }, error);
}

inline bool ReadSound(const std::string& path, DecodedSound& sound, std::string& error,
                      bool cutShort = false) {
  av_log_set_level(AV_LOG_ERROR);
  media_reader::Input input;
  input.cutShort = cutShort;
  if (!input.Open(path, AVMEDIA_TYPE_AUDIO, error)) return false;
  sound.rate = input.codec->sample_rate;
  SwrContext* mono = nullptr;
  AVChannelLayout one;
  av_channel_layout_default(&one, 1);
  if (swr_alloc_set_opts2(&mono, &one, AV_SAMPLE_FMT_FLT, sound.rate, &input.codec->ch_layout,
                          input.codec->sample_fmt, sound.rate, 0, nullptr) < 0 ||
      swr_init(mono) < 0) {
    error = "cannot convert the sound";
    swr_free(&mono);
    return false;
  }
  bool first = true;
  const bool ok = input.Decode(
      [&](AVFrame* frame) {
        if (first) {
          sound.start = input.Seconds(frame->best_effort_timestamp);
          first = false;
        }
        const std::size_t at = sound.samples.size();
        sound.samples.resize(at + frame->nb_samples);
        std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(&sound.samples[at])};
        const int got =
            swr_convert(mono, out, frame->nb_samples,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        sound.samples.resize(at + std::max(got, 0));
      },
      error);
  swr_free(&mono);
  return ok;
}
