// A file cut short by a failed write plays up to its last whole packet, provided
// its header and first picture made it to the disk: the first picture is decoded,
// the rest only read, as a player seeking to the end would.
#include <algorithm>
#include <cstdint>

#include "video_probe_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

thread_local bool Probing = false;

struct Reader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  Reader() { Probing = true; }
  ~Reader() {
    Probing = false;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

// The decoder gives a picture back for what it was sent so far.
bool Decoded(Reader& r) {
  return avcodec_receive_frame(r.codec, r.frame) == 0;
}

}  // namespace

bool ProbingCutFile() {
  return Probing;
}

double PlayableSeconds(const std::string& path) {
  Reader r;
  if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(r.format, nullptr) < 0)
    return 0;
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) return 0;
  r.codec = avcodec_alloc_context3(decoder);
  r.packet = av_packet_alloc();
  r.frame = av_frame_alloc();
  if (r.codec == nullptr || r.packet == nullptr || r.frame == nullptr ||
      avcodec_parameters_to_context(r.codec, r.format->streams[stream]->codecpar) < 0)
    return 0;
  r.codec->thread_count = 1;  // a picture comes back for the first packet that holds one
  if (avcodec_open2(r.codec, decoder, nullptr) < 0) return 0;

  bool shown = false;
  std::int64_t end = 0;  // in the stream's time base
  while (av_read_frame(r.format, r.packet) >= 0) {
    const AVPacket& p = *r.packet;
    if (p.stream_index == stream && (p.flags & AV_PKT_FLAG_CORRUPT) == 0 &&
        p.pts != AV_NOPTS_VALUE) {
      if (!shown) {
        avcodec_send_packet(r.codec, r.packet);  // a packet refused shows nothing
        shown = Decoded(r);
      }
      end = std::max(end, p.pts + std::max<std::int64_t>(p.duration, 0));
    }
    av_packet_unref(r.packet);
  }
  if (!shown) shown = avcodec_send_packet(r.codec, nullptr) >= 0 && Decoded(r);
  return shown ? static_cast<double>(end) * av_q2d(r.format->streams[stream]->time_base) : 0;
}
