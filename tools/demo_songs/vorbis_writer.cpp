// Ogg Vorbis encoding: the encoder loop (analysis, bitrate management, paging) into
// memory. Depends on libvorbisenc, libogg.
#include "tools/demo_songs/vorbis_writer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <vorbis/vorbisenc.h>

namespace {

// How many samples are handed to the encoder at a time.
constexpr int BLOCK_SAMPLES = 4096;
constexpr float DEMO_QUALITY = 0.3f;  // about 80 kbit/s for mono: clean enough for the mixes
// A fixed serial number, so identical samples produce identical bytes.
constexpr int SERIAL = 0x53564C31;

// Ogg pages are written as their header followed by their body.
void append_page(std::string &out, const ogg_page &page) {
  out.append(reinterpret_cast<const char *>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char *>(page.body), static_cast<size_t>(page.body_len));
}

// Moves every finished packet from the encoder into the stream and the stream's pages out.
void drain(vorbis_dsp_state &dsp, vorbis_block &block, ogg_stream_state &stream, std::string &out) {
  ogg_packet packet;
  ogg_page page;
  // Each ready block is analysed, then passed through bitrate management, which hands out the
  // packets. A page is appended only once the stream has filled it.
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

std::string encode_vorbis(const std::vector<float> &samples, int sample_rate, float quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  // One channel (mono). A nonzero result means the settings were rejected, and an empty string is
  // returned.
  if (vorbis_encode_init_vbr(&info, 1, sample_rate, quality) != 0) {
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
  ogg_stream_init(&stream, SERIAL);

  std::string out;
  ogg_packet header, header_comment, header_code;
  // The three header packets must precede any audio. They are flushed here so that the audio
  // starts on a fresh page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) append_page(out, page);

  for (size_t done = 0; done < samples.size();) {
    int count = static_cast<int>(std::min<size_t>(BLOCK_SAMPLES, samples.size() - done));
    float **buffer = vorbis_analysis_buffer(&dsp, count);
    // Mono input, so the samples go into channel 0 only.
    std::copy_n(samples.begin() + static_cast<long>(done), count, buffer[0]);
    vorbis_analysis_wrote(&dsp, count);
    done += static_cast<size_t>(count);
    drain(dsp, block, stream, out);
  }
  // Writing zero samples marks the end of the stream. The encoder's last packets are then drained
  // and the final partial page flushed.
  vorbis_analysis_wrote(&dsp, 0);
  drain(dsp, block, stream, out);
  while (ogg_stream_flush(&stream, &page)) append_page(out, page);

  // Teardown runs in reverse order of setup.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

bool write_vorbis(const char *path, const std::vector<float> &samples, int sample_rate) {
  std::string bytes = encode_vorbis(samples, sample_rate, DEMO_QUALITY);
  if (bytes.empty()) return false;
  // The file is closed by fclose on every return path.
  std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path, "wb"), fclose);
  // True only if every encoded byte was written.
  return file && fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}
