// strumvale-demo-songs: composes the demo songs and writes them, one folder each, into
// a collection folder of a song library: "song.ini", "notes.mid" and the four stems;
// with --click FILE it writes the click sound instead.
// Runs at build time; the same program always writes the same files.
// Depends on the composer modules beside it, the MIDI toolkit's Allegro file driver.
#include <allegro5/allegro.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "midi/io_allegro.h"
#include "tools/demo_songs/chart_writer.h"
#include "tools/demo_songs/click.h"
#include "tools/demo_songs/score.h"
#include "tools/demo_songs/synth.h"
#include "tools/demo_songs/vorbis_writer.h"

namespace {

constexpr const char *COLLECTION_FOLDER = "demo";
constexpr const char *COLLECTION_NAME = "Strumvale Demo Songs";
// Stem file names by SCORE_PART: lead guitar, bass (the rhythm part), drums, pads (the backing).
constexpr const char *STEM_FILE[PART_COUNT] = {"guitar.ogg", "rhythm.ogg", "drums.ogg", "song.ogg"};

bool write_text(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

bool write_song(const std::string &collection, const SCORE &score) {
  std::string folder = collection + "/" + score.folder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  bool ok = !error;
  ok = ok && write_text(folder + "/song.ini", "[song]\nartist = " + score.artist + "\nname = " + score.title +
                                                  "\ndelay = " + std::to_string(score.delay_ms) +
                                                  "\ntier = " + std::to_string(score.tier) +
                                                  "\nsort = " + std::to_string(score.sort) + "\n");
  ok = ok && write_chart(score, (folder + "/notes.mid").c_str());
  for (int part = 0; ok && part < PART_COUNT; part++)
    ok = write_vorbis((folder + "/" + STEM_FILE[part]).c_str(), render_part(score, part), SYNTH_SAMPLE_RATE);
  if (!ok) std::printf("strumvale-demo-songs: could not write %s\n", folder.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || (std::string(argv[1]) == "--click" && argc < 3)) {
    std::printf("usage: strumvale-demo-songs SONG_LIBRARY_FOLDER | strumvale-demo-songs --click FILE\n");
    return 2;
  }
  if (std::string(argv[1]) == "--click") {
    if (write_wav(argv[2], render_click(), CLICK_SAMPLE_RATE)) return 0;
    std::printf("strumvale-demo-songs: could not write %s\n", argv[2]);
    return 1;
  }
  if (!al_init()) {
    std::printf("strumvale-demo-songs: could not start Allegro\n");
    return 1;
  }
  mfk_io_set_allegro_driver();
  std::string collection = std::string(argv[1]) + "/" + COLLECTION_FOLDER;
  std::error_code error;
  std::filesystem::create_directories(collection, error);
  bool ok = !error && write_text(collection + "/collection.ini", std::string("[collection]\nname = ") + COLLECTION_NAME + "\n");
  for (const SCORE &score : compose_demo_songs()) ok = write_song(collection, score) && ok;
  return ok ? 0 : 1;
}
