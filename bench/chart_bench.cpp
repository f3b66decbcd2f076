// Chart loading against merely reading the same bytes: every packaged real chart and a
// generated chart of 100,000 notes, each loaded as the game does (svl_load_song), read
// by the MIDI reader alone, and read raw through the same file driver. The same for
// ".chart" songs: every packaged chart written out as a ".chart" with the markings of
// today's charts (a realistic one), and a generated ".chart" of 100,000 notes, each
// loaded as the game does against its floor, a bare loop that reads the file and splits
// every line into its fields. Loading should cost at most three times the floor.
#include <allegro5/allegro.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/song.h"
#include "midi/io_allegro.h"
#include "tests/support/midi_fixture.h"
#include "tests/support/temp_home.h"

namespace {

constexpr int GENERATED_NOTES = 100000;

// Every chart folder to measure: the packaged songs and the generated one; the same in
// ".chart" songs.
std::vector<std::string> chart_folders;
std::vector<std::string> text_chart_folders;
std::string scratch_folder;
std::string generated_folder;
std::string generated_text_folder;

// 100,000 notes over the four difficulties with chords, hammer-on and strum markers
// and a tempo change every 1000 notes.
std::string generated_chart() {
  std::vector<MIDI_FIXTURE_NOTE> notes;
  notes.reserve(GENERATED_NOTES + GENERATED_NOTES / 8);
  for (int n = 0; n < GENERATED_NOTES; n++) {
    int base = 60 + 12 * (n % 4);
    uint32_t tick = static_cast<uint32_t>(n / 4) * 120;
    notes.push_back({base + (n * 7 / 3) % 5, tick, 60});
    if (n % 16 == 0) notes.push_back({base + 5 + (n / 16) % 2, tick, 10});
  }
  std::string tempo;
  for (int change = 0; change < GENERATED_NOTES / 1000; change++)
    tempo += midi_tempo(change == 0 ? 0 : 1000 * 30, change % 2 ? 400000 : 500000);
  return midi_file(1, 480, {midi_track(tempo + midi_end_of_track()),
                            midi_track(midi_chart_track(notes, "PART GUITAR"))});
}

// The same 100,000 notes as a ".chart": chords, forced and tap lines, a star power
// phrase every 64 notes, a solo every 1000, a section every 500 and a tempo change every
// 1000, at 192 ticks a quarter.
std::string generated_text_chart() {
  const char *difficulties[] = {"Easy", "Medium", "Hard", "Expert"};
  std::string text = "[Song]\n{\n  Resolution = 192\n}\n[SyncTrack]\n{\n";
  for (int change = 0; change < GENERATED_NOTES / 1000; change++)
    text += "  " + std::to_string(change * 250 * 48) + " = B " + (change % 2 ? "150000" : "120000") + "\n";
  text += "}\n[Events]\n{\n";
  for (int s = 0; s < GENERATED_NOTES / 500; s++)
    text += "  " + std::to_string(s * 125 * 48) + " = E \"section part " + std::to_string(s) + "\"\n";
  text += "}\n";
  for (int d = 0; d < 4; d++) {
    text += std::string("[") + difficulties[d] + "Single]\n{\n";
    for (int n = d; n < GENERATED_NOTES; n += 4) {
      std::string tick = "  " + std::to_string(n / 4 * 48) + " = ";
      text += tick + "N " + std::to_string((n * 7 / 3) % 5) + " " + (n % 3 ? "0" : "24") + "\n";
      if (n % 16 == 0) text += tick + (n % 32 ? "N 5 0\n" : "N 6 0\n");
      if (n % 256 == d) text += tick + "S 2 768\n";
      if (n % 4000 == d) text += tick + "E solo\n";
      if (n % 4000 == d + 2000) text += tick + "E soloend\n";
    }
    text += "}\n";
  }
  return text;
}

// A packaged chart as a ".chart": its tempo map, and every charted note of its tracks
// (one instrument slot each, in order) with what today's charts add: a section every
// eight bars, a star power phrase every four and a solo every sixteen.
std::string text_chart_of(const MFK_MIDI *midi) {
  const char *difficulties[] = {"Easy", "Medium", "Hard", "Expert"};
  const char *instruments[] = {"Single", "DoubleGuitar", "DoubleBass", "DoubleRhythm", "Keyboard"};
  const long long bar = 4ll * midi->raw->divisions;
  std::string text =
      "[Song]\n{\n  Resolution = " + std::to_string(midi->raw->divisions) + "\n}\n[SyncTrack]\n{\n";
  long long last_tick = 0;
  for (int i = 0; i < midi->tempo_event_count; i++) {
    const MFK_MIDI_TEMPO_EVENT *tempo = midi->tempo_event[i];
    if (tempo->param[0] <= 0) continue;
    text += "  " + std::to_string(tempo->tick) + " = B " +
            std::to_string(static_cast<long long>(60000000000.0 / tempo->param[0])) + "\n";
  }
  std::string lists;
  int slot = 0;
  for (int t = 0; t < midi->track_count && slot < 5; t++) {
    const MFK_MIDI_TRACK *track = midi->track[t];
    std::string sections[4];
    for (int e = 0; e < track->event_count; e++) {
      const MFK_MIDI_EVENT *on = track->event[e];
      int d = (on->param[0] - 60) / 12, fret = (on->param[0] - 60) % 12;
      if (on->type != MFK_NOTE_ON || on->param[1] == 0 || on->param[0] < 60 || d > 3 || fret > 4) continue;
      long long length = 0;
      for (int f = e + 1; f < track->event_count; f++) {
        const MFK_MIDI_EVENT *off = track->event[f];
        bool ends = off->type == MFK_NOTE_OFF || (off->type == MFK_NOTE_ON && off->param[1] == 0);
        if (ends && off->param[0] == on->param[0]) {
          length = off->tick - on->tick;
          break;
        }
      }
      sections[d] += "  " + std::to_string(on->tick) + " = N " + std::to_string(fret) + " " +
                     std::to_string(length) + "\n";
      last_tick = std::max<long long>(last_tick, on->tick);
    }
    bool charted = false;
    for (int d = 0; d < 4; d++) {
      if (sections[d].empty()) continue;
      charted = true;
      std::string marks;
      for (long long tick = 0; tick <= last_tick; tick += 4 * bar)
        marks += "  " + std::to_string(tick) + " = S 2 " + std::to_string(bar) + "\n";
      for (long long tick = 0; tick + 8 * bar <= last_tick; tick += 16 * bar)
        marks +=
            "  " + std::to_string(tick) + " = E solo\n  " + std::to_string(tick + 8 * bar) + " = E soloend\n";
      lists +=
          std::string("[") + difficulties[d] + instruments[slot] + "]\n{\n" + sections[d] + marks + "}\n";
    }
    slot += charted;
  }
  text += "}\n[Events]\n{\n";
  for (long long tick = 0; tick <= last_tick; tick += 8 * bar)
    text += "  " + std::to_string(tick) + " = E \"section bar " + std::to_string(tick / bar) + "\"\n";
  return text + "}\n" + lists;
}

bool write_text_song_folder(const std::string &folder, const std::string &chart) {
  return write_test_file(folder + "/notes.chart", chart) &&
         write_test_file(folder + "/song.ini", "[song]\nartist = Tester\nname = Fixture\n");
}

void remove_generated() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch_folder, ignored);
}

void find_charts() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::recursive_directory_iterator it(real_songs_folder(), error), end; !error && it != end;
       it.increment(error))
    if (it->path().filename() == "notes.mid") chart_folders.push_back(it->path().parent_path());
  scratch_folder = (fs::temp_directory_path() / "chart-bench.XXXXXX").string();
  if (!mkdtemp(scratch_folder.data())) return;
  std::atexit(remove_generated);
  for (const std::string &folder : chart_folders) {
    MFK_MIDI *midi = mfk_load_midi((folder + "/notes.mid").c_str());
    if (!midi) continue;
    std::string text_folder = scratch_folder + "/" + fs::path(folder).filename().string();
    if (write_text_song_folder(text_folder, text_chart_of(midi))) text_chart_folders.push_back(text_folder);
    mfk_destroy_midi(midi);
  }
  generated_folder = scratch_folder + "/generated";
  if (write_song_folder(generated_folder, generated_chart())) chart_folders.push_back(generated_folder);
  generated_text_folder = scratch_folder + "/generated text";
  if (write_text_song_folder(generated_text_folder, generated_text_chart()))
    text_chart_folders.push_back(generated_text_folder);
}

std::string label(const std::string &folder) {
  return folder == generated_folder || folder == generated_text_folder
             ? "generated 100000 notes"
             : std::filesystem::path(folder).filename().string();
}

// Opens, reads every byte of and closes the file through the MIDI file driver.
size_t read_raw(const std::string &path) {
  void *file = mfk_io_fopen(path.c_str(), "rb");
  if (!file) return 0;
  static std::vector<char> buffer(1 << 16);
  size_t total = 0;
  int got;
  while ((got = mfk_io_fread(file, buffer.data(), static_cast<int>(buffer.size()))) > 0)
    total += static_cast<size_t>(got);
  mfk_io_fclose(file);
  return total;
}

void BM_ReadBytes(benchmark::State &state, std::string folder) {
  std::string path = folder + "/notes.mid";
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = read_raw(path);
    benchmark::DoNotOptimize(bytes);
  }
  if (bytes == 0) state.SkipWithError("cannot read the chart");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_LoadMidi(benchmark::State &state, std::string folder) {
  std::string path = folder + "/notes.mid";
  for (auto _ : state) {
    MFK_MIDI *midi = mfk_load_midi(path.c_str());
    if (!midi) {
      state.SkipWithError("cannot load the MIDI file");
      break;
    }
    mfk_destroy_midi(midi);
  }
}

// The floor of a ".chart" load: the file read through the same driver, every line cut
// into its blank- or "="-separated fields, and nothing more.
void BM_SplitLines(benchmark::State &state, std::string folder) {
  std::string path = folder + "/notes.chart";
  size_t fields = 0;
  std::string text;
  for (auto _ : state) {
    void *file = mfk_io_fopen(path.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot read the chart");
      break;
    }
    text.clear();
    char chunk[1 << 16];
    int got;
    while ((got = mfk_io_fread(file, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
    mfk_io_fclose(file);
    fields = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      std::string_view field[8];
      size_t count = 0;
      for (size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '=' || line[i] == '\r'))
          i++;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '=' && line[i] != '\r') i++;
        if (i > start && count < 8) field[count++] = line.substr(start, i - start);
      }
      benchmark::DoNotOptimize(field);
      fields += count;
    }
  }
  state.counters["fields"] = static_cast<double>(fields);
}

void BM_LoadChart(benchmark::State &state, std::string folder) {
  ALLEGRO_PATH *ini = al_create_path((folder + "/song.ini").c_str());
  int notes = 0;
  for (auto _ : state) {
    SVL_SONG *song = svl_load_song(ini);
    if (!song) {
      state.SkipWithError("cannot load the chart");
      break;
    }
    notes = 0;
    for (auto &row : song->track)
      for (const SVL_SONG_TRACK &list : row) notes += list.note_count;
    svl_destroy_song(song);
  }
  al_destroy_path(ini);
  state.counters["notes"] = notes;
}

}  // namespace

int main(int argc, char **argv) {
  if (!al_init()) return 1;
  mfk_io_set_allegro_driver();
  find_charts();
  for (const std::string &folder : chart_folders) {
    std::string name = label(folder);
    benchmark::RegisterBenchmark(("read_bytes/" + name).c_str(), BM_ReadBytes, folder);
    benchmark::RegisterBenchmark(("load_midi/" + name).c_str(), BM_LoadMidi, folder);
    benchmark::RegisterBenchmark(("load_chart/" + name).c_str(), BM_LoadChart, folder);
  }
  for (const std::string &folder : text_chart_folders) {
    std::string name = label(folder);
    benchmark::RegisterBenchmark(("text_split_lines/" + name).c_str(), BM_SplitLines, folder);
    benchmark::RegisterBenchmark(("text_load_chart/" + name).c_str(), BM_LoadChart, folder);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
