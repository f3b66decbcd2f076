// Fuzz target: any bytes as the ".ini" beside a short Ogg Vorbis music file, which the
// framework then starts on its music thread (reading loop points, looping and gain from
// the settings), pauses, resumes and stops. Needs a sound server (PULSE_SERVER).
#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kwf/kwf.h"
#include "kwf/music.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/temp_home.h"

namespace {

std::string folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Audio with the default mixer, and the music "music.ogg"; its path, or empty.
std::string set_up() {
  if (!al_init() || !al_install_audio() || !al_init_acodec_addon() || !al_reserve_samples(1)) return {};
  kwf_flags |= KWF_WANT_AUDIO;
  std::string pattern = (std::filesystem::temp_directory_path() / "music-fuzz.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  folder = pattern;
  std::atexit(remove_folder);
  std::string path = folder + "/music.ogg";
  return write_test_file(path, make_test_ogg(0.5)) ? path : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = set_up();
  if (path.empty()) std::abort();  // no sound server: nothing would be tested
  std::ofstream(folder + "/music.ini", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!kwf_play_music(path.c_str())) std::abort();
  while (kwf_get_music_state() == KWF_MUSIC_LOADING) al_rest(0.0005);
  if (kwf_music_mutex) {
    al_lock_mutex(kwf_music_mutex);
    bool gain_in_range = kwf_music_gain >= 0.0f && kwf_music_gain <= KWF_MUSIC_MAX_GAIN;
    al_unlock_mutex(kwf_music_mutex);
    if (!gain_in_range) std::abort();
  }
  kwf_pause_music();
  kwf_resume_music();
  kwf_stop_music();
  return 0;
}
