// Demo-song composer: the Ogg Vorbis encoder loop (analysis, bitrate management,
// paging) writing pages straight to a file. Depends on libvorbisenc, libogg.
#include "tools/demo_songs/vorbis_writer.h"

#include <cstdio>
#include <memory>

#include <vorbis/vorbisenc.h>

namespace {

constexpr int BLOCK_SAMPLES = 4096;
constexpr float QUALITY = 0.3f;  // about 80 kbit/s for mono: clean enough for the demo mixes
constexpr int SERIAL = 0x53564C31;

bool write_page(FILE *file, const ogg_page &page) {
  return fwrite(page.header, 1, (size_t)page.header_len, file) == (size_t)page.header_len &&
         fwrite(page.body, 1, (size_t)page.body_len, file) == (size_t)page.body_len;
}

bool drain(vorbis_dsp_state &dsp, vorbis_block &block, ogg_stream_state &stream, FILE *file) {
  ogg_packet packet;
  ogg_page page;
  bool ok = true;
  while (vorbis_analysis_blockout(&dsp, &block) == 1) {
    vorbis_analysis(&block, nullptr);
    vorbis_bitrate_addblock(&block);
    while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
      ogg_stream_packetin(&stream, &packet);
      while (ogg_stream_pageout(&stream, &page)) ok = write_page(file, page) && ok;
    }
  }
  return ok;
}

}  // namespace

bool write_vorbis(const char *path, const std::vector<float> &samples, int sample_rate) {
  std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path, "wb"), fclose);
  if (!file) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, sample_rate, QUALITY) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, SERIAL);

  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  bool ok = true;
  while (ogg_stream_flush(&stream, &page)) ok = write_page(file.get(), page) && ok;

  for (size_t done = 0; done < samples.size();) {
    int count = (int)std::min<size_t>(BLOCK_SAMPLES, samples.size() - done);
    float **buffer = vorbis_analysis_buffer(&dsp, count);
    for (int i = 0; i < count; i++) buffer[0][i] = samples[done + i];
    vorbis_analysis_wrote(&dsp, count);
    done += (size_t)count;
    ok = drain(dsp, block, stream, file.get()) && ok;
  }
  vorbis_analysis_wrote(&dsp, 0);
  ok = drain(dsp, block, stream, file.get()) && ok;
  while (ogg_stream_flush(&stream, &page)) ok = write_page(file.get(), page) && ok;

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return ok;
}
