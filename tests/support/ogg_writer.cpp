// Test support: encodes a mono sine tone as Ogg Vorbis in memory (libvorbisenc, libogg).
#include "tests/support/ogg_writer.h"

#include <cmath>
#include <cstdlib>

#include <vorbis/vorbisenc.h>

namespace {

// Feeds this many samples to the encoder at a time.
constexpr int BLOCK_SAMPLES = 1024;
// Lowest quality: the tests need valid files, not good sound, and it encodes fastest.
constexpr float QUALITY = -0.1f;

void append_page(std::string &out, const ogg_page &page) {
  out.append(reinterpret_cast<const char *>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char *>(page.body), static_cast<size_t>(page.body_len));
}

// Moves every finished packet from the encoder into the stream and the stream's pages out.
void drain(vorbis_dsp_state &dsp, vorbis_block &block, ogg_stream_state &stream, std::string &out) {
  ogg_packet packet;
  ogg_page page;
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
      ogg_stream_packetin(&stream, &packet);
      while (ogg_stream_pageout(&stream, &page)) append_page(out, page);
    }
  }
}

}  // namespace

std::string make_test_ogg(double seconds, double tone_hz, int sample_rate) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, sample_rate, QUALITY) != 0) {
    vorbis_info_clear(&info);
    return {};
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);

  std::string out;
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) append_page(out, page);

  const long total = std::lround(seconds * sample_rate);
  const double step = 2.0 * M_PI * tone_hz / sample_rate;
  for (long done = 0; done < total;) {
    int count = static_cast<int>(std::min<long>(BLOCK_SAMPLES, total - done));
    float **buffer = vorbis_analysis_buffer(&dsp, count);
    for (int i = 0; i < count; i++) buffer[0][i] = 0.25f * static_cast<float>(std::sin(step * (done + i)));
    vorbis_analysis_wrote(&dsp, count);
    done += count;
    drain(dsp, block, stream, out);
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain(dsp, block, stream, out);
  while (ogg_stream_flush(&stream, &page)) append_page(out, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}
