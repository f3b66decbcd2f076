// The demo songs in the build's song library: loadable as the game loads them, with
// every track at every difficulty, the chart features the library should show, and
// instrument stems whose note attacks sound where the chart puts the notes.
#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include "game/song.h"
#include "game/song_audio.h"
#include "game/song_list.h"
#include "midi/io_allegro.h"
#include "tests/support/audio_probe.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *TRACK_NAMES[] = {"PART GUITAR", "PART RHYTHM", "PART DRUMS"};
constexpr int EXPERT = 3, EXPERT_FIRST_NOTE = 96, EXPERT_HAMMER_ON_MARK = 101;
constexpr double ONSET_TOLERANCE = 0.020;  // seconds

std::string songs_folder() { return std::string(STRUMVALE_BUILD_DIR) + "/data/songs"; }

std::vector<std::string> demo_song_folders() {
  std::vector<std::string> out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(songs_folder(), error); !error && it != fs::end(it); it.increment(error))
    if (it->path().filename() == "song.ini") out.push_back(it->path().parent_path().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct SONG_DELETER {
  void operator()(SVL_SONG *song) const { svl_destroy_song(song); }
};
using SONG_PTR = std::unique_ptr<SVL_SONG, SONG_DELETER>;

SONG_PTR load_song(const std::string &folder) {
  ALLEGRO_PATH *path = al_create_path((folder + "/song.ini").c_str());
  SONG_PTR song(svl_load_song(path));
  al_destroy_path(path);
  return song;
}

int track_index(const SVL_SONG *song, const char *name) {
  for (int t = 0; t < song->midi->track_count && t < SVL_SONG_MAX_TRACKS; t++)
    if (song->midi->track[t]->name && std::string(song->midi->track[t]->name) == name) return t;
  return -1;
}

// Exact seconds (song delay included) of the distinct Expert note starts of a track.
std::vector<double> expert_note_times(const SVL_SONG *song, int track) {
  std::vector<double> times;
  const MFK_MIDI_TRACK *t = song->midi->track[track];
  for (int i = 0; i < t->event_count; i++) {
    const MFK_MIDI_EVENT *e = t->event[i];
    int offset = e->param[0] - EXPERT_FIRST_NOTE;
    if (e->type == 144 && e->param[1] > 0 && offset >= 0 && offset <= 4) {
      double time = e->time + song->delay;
      if (times.empty() || time - times.back() > 0.001) times.push_back(time);
    }
  }
  return times;
}

// Decodes a whole Ogg Vorbis file to mono samples; empty on failure.
std::vector<float> decode_ogg(const std::string &path, int *rate) {
  OggVorbis_File file;
  std::vector<float> samples;
  if (ov_fopen(path.c_str(), &file) != 0) return samples;
  *rate = (int)ov_info(&file, -1)->rate;
  int section = 0;
  for (;;) {
    float **pcm = nullptr;
    long count = ov_read_float(&file, &pcm, 4096, &section);
    if (count <= 0) break;
    samples.insert(samples.end(), pcm[0], pcm[0] + count);
  }
  ov_clear(&file);
  return samples;
}

// Note attacks, in seconds. The energy of the 10 ms after each millisecond frame is
// compared with the 10 ms before it (longer than a period of the lowest bass note, so
// a waveform's own ripple is no attack); an attack is a peak of that ratio above 4
// where the sound after it is loud enough to matter.
std::vector<double> detect_onsets(const std::vector<float> &samples, int rate) {
  constexpr int SPAN = 10;  // frames on each side
  const int hop = rate / 1000;
  std::vector<double> energy(SPAN, 0.0);  // the silence before the first sample
  for (size_t start = 0; start + hop <= samples.size(); start += hop) {
    double sum = 0;
    for (int i = 0; i < hop; i++) sum += samples[start + i] * samples[start + i];
    energy.push_back(sum);
  }
  energy.resize(energy.size() + SPAN, 0.0);
  std::vector<double> prefix(energy.size() + 1, 0.0);
  for (size_t i = 0; i < energy.size(); i++) prefix[i + 1] = prefix[i] + energy[i];
  auto window = [&](size_t from) { return prefix[from + SPAN] - prefix[from]; };
  double loudest = 0;
  for (size_t k = SPAN; k + SPAN <= energy.size(); k++) loudest = std::max(loudest, window(k));
  std::vector<double> ratio(energy.size(), 0.0);
  for (size_t k = SPAN; k + SPAN <= energy.size(); k++)
    if (window(k) > 0.001 * loudest) ratio[k] = window(k) / (window(k - SPAN) + 1e-9 * loudest);
  std::vector<double> onsets;
  for (size_t k = SPAN; k + SPAN <= energy.size(); k++) {
    if (ratio[k] < 4) continue;
    size_t best = k;
    for (size_t j = k; j < k + 2 * SPAN && j < ratio.size(); j++)
      if (ratio[j] > ratio[best]) best = j;
    onsets.push_back((double)(best - SPAN) * hop / rate);
    k = best + 2 * SPAN;  // one attack, however long its rise
  }
  return onsets;
}

double nearest(const std::vector<double> &sorted, double t) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
  double best = 1e9;
  if (it != sorted.end()) best = std::min(best, std::fabs(*it - t));
  if (it != sorted.begin()) best = std::min(best, std::fabs(*(it - 1) - t));
  return best;
}

class DemoSongsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(al_init());
    mfk_io_set_allegro_driver();
    folders = demo_song_folders();
    ASSERT_GE(folders.size(), 3u) << "no demo songs under " << songs_folder();
  }
  std::vector<std::string> folders;
};

TEST_F(DemoSongsTest, EveryTrackOffersFourDifficultiesDensestAtExpert) {
  for (const std::string &folder : folders) {
    SONG_PTR song = load_song(folder);
    ASSERT_TRUE(song) << folder;
    for (const char *name : TRACK_NAMES) {
      int t = track_index(song.get(), name);
      ASSERT_GE(t, 0) << folder << " has no " << name;
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++)
        EXPECT_GT(song->track[t][d].note_count, 5) << folder << " " << name << " difficulty " << d;
      for (int d = 1; d < SVL_SONG_DIFFICULTIES; d++)
        EXPECT_GE(song->track[t][d].note_count, song->track[t][d - 1].note_count) << folder << " " << name;
      EXPECT_GT(song->track[t][EXPERT].note_count, 2 * song->track[t][0].note_count) << folder << " " << name;
    }
  }
}

// Across the library the charts show chords, natural and forced hammer-ons, forced
// strums, sustains, a tempo change and a song delay.
TEST_F(DemoSongsTest, LibraryCoversTheChartFeatures) {
  bool chord = false, natural_hammer_on = false, forced_hammer_on = false, forced_strum = false;
  bool sustain = false, tempo_change = false, delay = false;
  for (const std::string &folder : folders) {
    SONG_PTR song = load_song(folder);
    ASSERT_TRUE(song) << folder;
    tempo_change |= song->midi->tempo_event_count >= 2;
    delay |= song->delay != 0;
    int t = track_index(song.get(), "PART GUITAR");
    ASSERT_GE(t, 0);
    // Marker starts in logic ticks, computed as the chart loader computes note starts.
    std::set<int> hammer_on_marks, strum_marks;
    const MFK_MIDI_TRACK *track = song->midi->track[t];
    for (int i = 0; i < track->event_count; i++) {
      const MFK_MIDI_EVENT *e = track->event[i];
      if (e->type != 144 || e->param[1] == 0) continue;
      int start = (int)((e->time + song->delay) * 60.0);
      if (e->param[0] == EXPERT_HAMMER_ON_MARK) hammer_on_marks.insert(start);
      if (e->param[0] == EXPERT_HAMMER_ON_MARK + 1) strum_marks.insert(start);
    }
    forced_strum |= !strum_marks.empty();
    const SVL_SONG_TRACK &expert = song->track[t][EXPERT];
    for (int i = 0; i < expert.note_count; i++) {
      const SVL_SONG_NOTE *n = expert.notes[i];
      chord |= i > 0 && expert.notes[i - 1]->start == n->start;
      sustain |= n->length > 10;
      if (n->hopo) (hammer_on_marks.count(n->start) ? forced_hammer_on : natural_hammer_on) = true;
    }
  }
  EXPECT_TRUE(chord);
  EXPECT_TRUE(natural_hammer_on);
  EXPECT_TRUE(forced_hammer_on);
  EXPECT_TRUE(forced_strum);
  EXPECT_TRUE(sustain);
  EXPECT_TRUE(tempo_change);
  EXPECT_TRUE(delay);
}

// Every Expert note of the guitar and rhythm charts starts an attack in its stem, and
// every attack in the stem belongs to a charted note.
TEST_F(DemoSongsTest, StemAttacksMatchExpertNoteStarts) {
  struct STEM {
    const char *track, *file;
  } stems[] = {{"PART GUITAR", "guitar.ogg"}, {"PART RHYTHM", "rhythm.ogg"}};
  for (const std::string &folder : folders) {
    SONG_PTR song = load_song(folder);
    ASSERT_TRUE(song) << folder;
    for (const STEM &stem : stems) {
      int t = track_index(song.get(), stem.track);
      ASSERT_GE(t, 0);
      std::vector<double> notes = expert_note_times(song.get(), t);
      int rate = 0;
      std::vector<float> samples = decode_ogg(folder + "/" + stem.file, &rate);
      ASSERT_FALSE(samples.empty()) << folder << "/" << stem.file;
      std::vector<double> onsets = detect_onsets(samples, rate);
      double worst_note = 0, worst_onset = 0;
      for (double n : notes) worst_note = std::max(worst_note, nearest(onsets, n));
      for (double o : onsets) worst_onset = std::max(worst_onset, nearest(notes, o));
      std::printf("%s %s: %zu notes, %zu attacks, worst note %.1f ms, worst attack %.1f ms\n",
                  fs::path(folder).filename().c_str(), stem.file, notes.size(), onsets.size(), worst_note * 1000,
                  worst_onset * 1000);
      EXPECT_LE(worst_note, ONSET_TOLERANCE) << folder << " " << stem.file << ": a note without its attack";
      EXPECT_LE(worst_onset, ONSET_TOLERANCE) << folder << " " << stem.file << ": an attack without a note";
    }
  }
}

// The library scan finds the songs inside their collection with their "song.ini"
// values, and the song audio opens all four stems, each long enough for the chart.
TEST_F(DemoSongsTest, LibraryScanAndAudioSeeEveryDemoSong) {
  TEMP_HOME home;
  std::string cache = home.path + "/song_list.cache";
  int files = svl_song_list_count_files(songs_folder().c_str(), 0);
  int collections = svl_song_list_count_collections(songs_folder().c_str(), 0);
  ASSERT_EQ(files, (int)folders.size());
  ASSERT_GE(collections, 1);
  SVL_SONG_LIST *list = svl_create_song_list(cache.c_str(), files, collections);
  ASSERT_NE(list, nullptr);
  ALLEGRO_PATH *root = al_create_path_for_directory(songs_folder().c_str());
  svl_song_list_add_files(list, root, 0);
  al_destroy_path(root);
  svl_song_list_collect_files(list);
  ASSERT_EQ(list->entries, files);
  for (int i = 0; i < list->entries; i++) {
    const SVL_SONG_LIST_ENTRY *e = list->entry[i];
    EXPECT_GT(std::string(e->artist).size(), 0u);
    EXPECT_GT(std::string(e->title).size(), 0u);
    EXPECT_GE(e->tier, 1);
    EXPECT_GE(e->sort, 1);
    ASSERT_GE(e->collection, 0) << e->title << " is in no collection";
    EXPECT_STREQ(list->collection[e->collection]->name, "Strumvale Demo Songs");
  }
  svl_destroy_song_list(list);

  ASSERT_TRUE(start_test_audio()) << "needs a running sound server (scripts/test-services.sh)";
  for (const std::string &folder : folders) {
    SONG_PTR song = load_song(folder);
    ASSERT_TRUE(song);
    ALLEGRO_PATH *path = al_create_path((folder + "/song.ini").c_str());
    SVL_SONG_AUDIO *audio = svl_load_song_audio(path);
    al_destroy_path(path);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->stream_count, 4) << folder;
    double length = svl_get_song_audio_length(audio);
    EXPECT_GE(length, 60.0) << folder;
    EXPECT_LE(length, 125.0) << folder;
    for (int t = 0; t < SVL_SONG_MAX_TRACKS; t++) {
      const SVL_SONG_TRACK &expert = song->track[t][EXPERT];
      if (expert.note_count == 0) continue;
      const SVL_SONG_NOTE *last = expert.notes[expert.note_count - 1];
      EXPECT_LT((last->start + last->length) / 60.0, length) << folder << " track " << t;
    }
    svl_destroy_song_audio(audio);
  }
}

// The click beside the songs: what the framework's sound effects load, short, bright and
// at full strength on its first sample, so the moment it marks is exact.
TEST(DemoClick, IsAShortBrightTickFromItsFirstSample) {
  REQUIRE_SOUND_SERVER();
  ASSERT_TRUE(start_test_audio());
  ALLEGRO_SAMPLE *click = al_load_sample((std::string(STRUMVALE_BUILD_DIR) + "/data/click.wav").c_str());
  ASSERT_NE(click, nullptr);
  ASSERT_EQ(al_get_sample_depth(click), ALLEGRO_AUDIO_DEPTH_INT16);
  ASSERT_EQ(al_get_sample_channels(click), ALLEGRO_CHANNEL_CONF_1);
  unsigned int rate = al_get_sample_frequency(click), length = al_get_sample_length(click);
  const int16_t *samples = static_cast<const int16_t *>(al_get_sample_data(click));
  EXPECT_LE(length, rate / 25) << "at most 40 ms: clicks a sixteenth apart stay apart";
  int peak = 0, crossings = 0;
  for (unsigned int i = 0; i < length; i++) peak = std::max(peak, std::abs(samples[i]));
  for (unsigned int i = 1; i < length; i++) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
  EXPECT_GE(std::abs(samples[0]), peak * 9 / 10) << "full strength at once";
  EXPECT_GT(peak, 16384) << "loud enough to hear over the music";
  // Two crossings a cycle: a tone above 2 kHz, brighter than any demo-song note.
  EXPECT_GT(crossings / 2.0 * rate / length, 2000.0);
  al_destroy_sample(click);
}

}  // namespace
