// Debian's packaged songs as a real library: every song is listed with its identity,
// its chart loads with playable tracks, and its audio stems start together.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "game/song.h"
#include "game/song_audio.h"
#include "game/song_list.h"
#include "kwf/file_utils.h"
#include "midi/io.h"
#include "midi/io_allegro.h"
#include "tests/support/audio_probe.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_services.h"

namespace fs = std::filesystem;

namespace {

// The track menu offers a track with more notes than this at some difficulty.
constexpr int PLAYABLE_NOTES = 5;

// Builds the library once per test. It walks the real songs folder on its own to collect every
// song.ini path, then builds a song list from the same folder, with its cache file in a private
// HOME. The tests then compare the list against that independent walk.
class RealSongsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(al_init());
    mfk_io_set_allegro_driver();  // charts are read through Allegro's file routines, as in the game
    root = real_songs_folder();
    ASSERT_TRUE(fs::is_directory(root)) << root << " is missing (scripts/setup.sh installs it)";
    // This walk does not use the song list's scanning, so it gives a separate answer for the first
    // test to check the list against.
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(root))
      if (item.path().filename() == "song.ini") song_inis.insert(item.path().string());
    ASSERT_FALSE(song_inis.empty());

    std::string cache = home.path + "/song_list.cache";
    // The file and collection counts are taken from the same root before any file is added.
    list = svl_create_song_list(cache.c_str(), svl_song_list_count_files(root.c_str(), 0),
                                svl_song_list_count_collections(root.c_str(), 0));
    ASSERT_NE(list, nullptr);
    ALLEGRO_PATH *folder = al_create_path_for_directory(root.c_str());
    svl_song_list_add_files(list, folder, 0);
    al_destroy_path(folder);
    // Collecting runs only after files are added, and sorting after that; the tests read
    // list->entry only once all three steps are done.
    svl_song_list_collect_files(list);
    svl_song_list_sort(list, 0, nullptr);
  }

  void TearDown() override {
    svl_destroy_song_list(list);
    // Undoes the driver choice made in SetUp.
    mfk_set_io_driver(nullptr);
  }

  TEMP_HOME home;
  std::string root;
  std::set<std::string> song_inis;
  SVL_SONG_LIST *list = nullptr;
};

TEST_F(RealSongsTest, EverySongIsListedWithTheIdentityOfItsChart) {
  std::set<std::string> listed;
  for (int i = 0; i < list->entries; i++) {
    const SVL_SONG_LIST_ENTRY *entry = list->entry[i];
    std::string ini = al_path_cstr(entry->path, ALLEGRO_NATIVE_PATH_SEP);
    listed.insert(ini);
    std::string notes = (fs::path(ini).parent_path() / "notes.mid").string();
    // A song's checksum is that of the notes.mid beside its song.ini, so a checksum taken from
    // another file fails here.
    EXPECT_EQ(entry->checksum, static_cast<uint32_t>(kwf_checksum_file(notes.c_str()))) << ini;
    EXPECT_NE(entry->checksum, 0u) << ini;
    EXPECT_STRNE(entry->title, "") << ini;
    char id[SVL_SONG_LIST_ID_SIZE];
    // The id is rebuilt from the entry's artist, title and checksum, so a stored id that does not
    // follow from those three fails.
    EXPECT_STREQ(entry->id, svl_song_list_make_id(entry->artist, entry->title, entry->checksum,
                                                  id, sizeof id))
        << ini;
  }
  // Comparing the two sets catches both a song missing from the list and an entry the walk never
  // found.
  EXPECT_EQ(listed, song_inis);
  EXPECT_EQ(list->visible_entries, list->entries);
}

TEST_F(RealSongsTest, EveryChartLoadsWithAPlayableTrack) {
  for (int i = 0; i < list->entries; i++) {
    const char *name = al_path_cstr(list->entry[i]->path, '/');
    SVL_SONG *song = svl_load_song(list->entry[i]->path);
    ASSERT_NE(song, nullptr) << name;
    int playable = 0;
    // Counts track and difficulty pairs with more than PLAYABLE_NOTES notes; one such pair is
    // enough to pass.
    for (auto &track : song->track)
      for (int d = 0; d < SVL_SONG_DIFFICULTIES; d++)
        if (track[d].note_count > PLAYABLE_NOTES) playable++;
    EXPECT_GT(playable, 0) << name;
    svl_destroy_song(song);
  }
}

TEST_F(RealSongsTest, EverySongsStemsHaveALengthAndStartTogether) {
  REQUIRE_SOUND_SERVER();
  ASSERT_TRUE(start_test_audio()) << "needs a running sound server (scripts/test-services.sh)";
  for (int i = 0; i < list->entries; i++) {
    const char *name = al_path_cstr(list->entry[i]->path, '/');
    SVL_SONG_AUDIO *audio = svl_load_song_audio(list->entry[i]->path);
    ASSERT_NE(audio, nullptr) << name;
    EXPECT_GE(audio->stream_count, 1) << name;
    EXPECT_GT(svl_get_song_audio_length(audio), 10.0) << name;
    EXPECT_GE(audio->length, svl_get_song_audio_length(audio)) << name;
    EXPECT_TRUE(svl_set_song_audio_playing(audio, true)) << name;
    // Stem positions are compared only after playback has run, so stems that started apart show as
    // disagreeing positions.
    EXPECT_TRUE(wait_until_played(audio)) << name;
    EXPECT_TRUE(stream_positions_agree(audio)) << name;
    EXPECT_TRUE(svl_set_song_audio_playing(audio, false)) << name;
    svl_destroy_song_audio(audio);
  }
}

}  // namespace
