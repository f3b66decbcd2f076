// Fuzz target: any bytes as the ".ini" beside a short Ogg Vorbis music file, which the
// framework then starts on its music thread (reading loop points, looping and gain from
// the settings), pauses, resumes and stops. Needs a sound server (PULSE_SERVER).
#include <allegro5/allegro.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_audio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kwf/kwf.h"
#include "kwf/music.h"
#include "tests/support/kwf_canvas.h"
#include "tests/support/ogg_writer.h"
#include "tests/support/temp_home.h"

namespace {

// Audio with the default mixer, and the music "music.ogg" in a folder of its own
// (removed at exit).
struct STAGE {
  TEMP_FOLDER folder;
  std::string music_path = folder.path + "/music.ogg";
  std::string settings_path = folder.path + "/music.ini";
};

STAGE *set_up() {
  if (!al_init() || !al_install_audio() || !al_init_acodec_addon() || !al_reserve_samples(1)) return nullptr;
  kwf_flags |= KWF_WANT_AUDIO;
  static STAGE stage;
  return write_test_file(stage.music_path, make_test_ogg(0.5)) ? &stage : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static STAGE *stage = set_up();
  if (!stage) std::abort();  // no sound server: nothing would be tested
  std::ofstream(stage->settings_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!kwf_play_music(stage->music_path.c_str())) std::abort();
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
