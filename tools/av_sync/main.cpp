// strumvale-av-sync: reads a recording of the game's output made while the bot played a
// demo song with hit clicks (`strumvale --play SONG --autoplay --hit-clicks`), and tells
// how well the board kept to the music: the gaps in the music, and the offset between
// the moment each note was judged (its click, alone in the left channel) and the moment
// its sound is heard (the music, alone in the right channel), at the start, middle and
// end of the song. The onset of every note in the song's audio comes from the demo
// songs' own score; where the recording holds a moment of the song is found by
// matching the recorded music against the song's stems. Both clicks and music pass the
// same mixer, so the output's latency cancels.
// Depends on libvorbisfile (reading the stems) and the demo songs' score.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "game/song.h"  // SVL_TICKS_PER_SECOND
#include "tools/demo_songs/score.h"

namespace {

constexpr int RATE = 44100;
constexpr int MS = RATE / 1000;  // samples of one envelope step (1 ms, to 0.2 %)
constexpr int CLICK_THRESHOLD = 1500;     // left minus right, of 32767 (a click peaks near 6500)
constexpr long CLICK_QUIET_BEFORE = 5 * MS;  // a click starts after this much near silence
constexpr double CLICK_PEAK_SECONDS = 0.002;  // its peak comes within its first cycles
constexpr int SILENCE_LEVEL = 2;          // a sample this close to 0 is silent
constexpr double GAP_MIN_SECONDS = 0.010;  // silence this long inside the music is a gap
constexpr int MATCH_WINDOW_MS = 500;      // music around a click matched against the stems
constexpr long START_MATCH_MS = 4000;     // the song's first seconds, sought in the recording
constexpr int SLIP_SEARCH_MS = 150;       // how far a stem may slip between two clicks
constexpr double GOOD_MATCH = 0.6;        // a weaker match keeps the place found before
constexpr int FINE_WINDOW = 120 * MS;     // samples matched to place a moment exactly
constexpr int FINE_SEARCH = 3 * MS;
constexpr long STEM_WINDOW = 500 * MS;    // music matched against one stem
constexpr long STEM_SEARCH = 200 * MS;    // how far a stem may stand from the others
constexpr double GOOD_STEM_MATCH = 0.3;   // one stem against the whole music: a weaker match says nothing
constexpr size_t RECENT_OFFSETS = 5;     // the offset a click is expected near: their median
constexpr double SECTION_FRACTION = 0.1;  // start, middle and end: a tenth of the notes each
constexpr const char *STEM_FILE[] = {"song.ogg", "guitar.ogg", "rhythm.ogg", "drums.ogg"};

struct RECORDING {
  std::vector<int16_t> left, right;
};

int fail(const std::string &message) {
  std::fprintf(stderr, "strumvale-av-sync: %s\n", message.c_str());
  return 1;
}

uint32_t read_u32(const char *p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

// A 16-bit stereo WAV at 44.1 kHz. A recorder stopped by a signal may leave the data
// size unwritten, so the data runs to the end of the file.
bool load_recording(const char *path, RECORDING &recording, std::string &error) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    error = std::string(path) + " is not a WAV file";
    return false;
  }
  size_t at = 12;
  bool format_ok = false;
  while (at + 8 <= bytes.size()) {
    std::string id = bytes.substr(at, 4);
    uint32_t size = read_u32(&bytes[at + 4]);
    if (id == "fmt " && at + 24 <= bytes.size()) {
      uint16_t channels = static_cast<uint16_t>(read_u32(&bytes[at + 10]) & 0xFFFF);
      uint32_t rate = read_u32(&bytes[at + 12]);
      uint16_t bits = static_cast<uint16_t>(read_u32(&bytes[at + 22]) & 0xFFFF);
      format_ok = channels == 2 && rate == RATE && bits == 16;
    } else if (id == "data") {
      if (!format_ok) break;
      size_t frames = (bytes.size() - at - 8) / 4;
      recording.left.resize(frames);
      recording.right.resize(frames);
      for (size_t i = 0; i < frames; i++) {
        const char *frame = &bytes[at + 8 + 4 * i];
        std::memcpy(&recording.left[i], frame, 2);
        std::memcpy(&recording.right[i], frame + 2, 2);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  error = std::string(path) + ": needs 16-bit stereo samples at 44100 Hz";
  return false;
}

// The song's stems summed as the mixer sums them (mono, each at full gain).
bool load_song_mix(const std::string &folder, std::vector<float> &mix, std::vector<std::vector<float>> &stems,
                   std::string &error) {
  for (const char *name : STEM_FILE) {
    std::string path = folder + "/" + name;
    OggVorbis_File stem;
    if (ov_fopen(path.c_str(), &stem) != 0) continue;
    const vorbis_info *info = ov_info(&stem, -1);
    bool usable = info && info->channels == 1 && info->rate == RATE;
    std::vector<int16_t> samples;
    char buffer[1 << 14];
    int section = 0;
    long got = 0;
    while (usable && (got = ov_read(&stem, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
      size_t at = samples.size();
      samples.resize(at + static_cast<size_t>(got) / 2);
      std::memcpy(&samples[at], buffer, static_cast<size_t>(got) & ~size_t{1});
    }
    ov_clear(&stem);
    if (!usable || got < 0) {
      error = path + ": a demo stem is readable mono Ogg Vorbis at 44100 Hz";
      return false;
    }
    if (mix.size() < samples.size()) mix.resize(samples.size(), 0.0f);
    for (size_t i = 0; i < samples.size(); i++) mix[i] += samples[i];
    stems.emplace_back(samples.begin(), samples.end());
  }
  if (mix.empty()) error = folder + " holds no stem";
  return !mix.empty();
}

template <typename T>
std::vector<float> envelope(const std::vector<T> &samples) {
  std::vector<float> out(samples.size() / MS);
  for (size_t k = 0; k < out.size(); k++) {
    float sum = 0.0f;
    for (size_t i = k * MS; i < (k + 1) * MS; i++) sum += std::fabs(static_cast<float>(samples[i]));
    out[k] = sum / MS;
  }
  return out;
}

// Pearson correlation of a[from, from + n) with b[from - lag, ...); -1 when b does not
// cover it.
template <typename A, typename B>
double correlation(const std::vector<A> &a, const std::vector<B> &b, long from, long n, long lag) {
  long b_from = from - lag;
  if (from < 0 || b_from < 0 || from + n > static_cast<long>(a.size()) || b_from + n > static_cast<long>(b.size()))
    return -1.0;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (long i = 0; i < n; i++) {
    double x = a[from + i], y = b[b_from + i];
    sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
  }
  double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  if (va <= 0 || vb <= 0) return 0.0;
  return (sab - sa * sb / n) / std::sqrt(va * vb);
}

// Where the song's beginning lies in the recording (anything may come before it, such
// as a menu's sound): the lag, in ms, at which its first seconds match best; -1 when the
// recording is too short.
long find_song_start(const std::vector<float> &recorded, const std::vector<float> &song, long song_first_ms) {
  long best_lag_ms = -1;
  double best = -2.0;
  long span = std::min<long>(START_MATCH_MS, static_cast<long>(song.size()) - song_first_ms);
  for (long lag = -song_first_ms; song_first_ms + lag + span <= static_cast<long>(recorded.size()); lag++) {
    double c = correlation(recorded, song, song_first_ms + lag, span, lag);
    if (c > best) best = c, best_lag_ms = lag;
  }
  return best_lag_ms;
}

template <typename A, typename B>
long best_lag(const std::vector<A> &a, const std::vector<B> &b, long from, long n, long low, long high,
              double *best) {
  long lag = low;
  *best = -2.0;
  for (long l = low; l <= high; l++) {
    double c = correlation(a, b, from, n, l);
    if (c > *best) *best = c, lag = l;
  }
  return lag;
}

struct CLICK {
  long at;    // first sample in the recording
  int hits;   // hits whose clicks started together (in one mixer pass), by their summed strength
};

// The clicks in the recording (left minus right holds nothing else). A click starts at
// full strength out of near silence; clicks of hits a mixer pass apart overlap only by
// the faint end of the first, and the clicks of hits in one pass add up (a click where
// the music clips comes out weaker, but is one).
std::vector<CLICK> find_clicks(const RECORDING &recording) {
  std::vector<CLICK> clicks;
  std::vector<int> peaks;
  long size = static_cast<long>(recording.left.size()), last_loud = -CLICK_QUIET_BEFORE;
  long peak_span = static_cast<long>(CLICK_PEAK_SECONDS * RATE);
  auto strength = [&](long i) { return std::abs(recording.left[i] - recording.right[i]); };
  for (long i = 0; i < size; i++) {
    int value = strength(i);
    bool onset = value >= CLICK_THRESHOLD && i - last_loud > CLICK_QUIET_BEFORE;
    if (value >= CLICK_THRESHOLD / 4) last_loud = i;
    if (!onset) continue;
    int peak = 0;
    for (long j = i; j < std::min(size, i + peak_span); j++) peak = std::max(peak, strength(j));
    clicks.push_back(CLICK{i, 1});
    peaks.push_back(peak);
  }
  if (clicks.empty()) return clicks;
  std::vector<int> sorted = peaks;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  double single = sorted[sorted.size() / 2];
  for (size_t k = 0; k < clicks.size(); k++)
    clicks[k].hits = std::max(1, static_cast<int>(std::lround(peaks[k] / single)));
  return clicks;
}

struct GAP {
  long at, length;  // samples of the recording
};

// Runs of silence inside the music (between its first and last sound).
template <typename T>
std::vector<GAP> find_gaps(const std::vector<T> &music, long *first_sound) {
  std::vector<GAP> gaps;
  auto silent = [&](long i) { return std::fabs(static_cast<float>(music[i])) <= SILENCE_LEVEL; };
  long first = -1, last = -1;
  for (long i = 0; i < static_cast<long>(music.size()); i++)
    if (!silent(i)) {
      if (first < 0) first = i;
      last = i;
    }
  *first_sound = first;
  long run = 0;
  for (long i = first; first >= 0 && i <= last; i++) {
    if (silent(i)) {
      run++;
      continue;
    }
    if (run >= static_cast<long>(GAP_MIN_SECONDS * RATE)) gaps.push_back(GAP{i - run, run});
    run = 0;
  }
  return gaps;
}

void print_gaps(const char *what, const std::vector<GAP> &gaps) {
  long total = 0, longest = 0;
  for (const GAP &gap : gaps) total += gap.length, longest = std::max(longest, gap.length);
  std::printf("%s: %zu, %.3f s in all, longest %.0f ms\n", what, gaps.size(), static_cast<double>(total) / RATE,
              static_cast<double>(longest) * 1000 / RATE);
}

// The onset, in seconds of the song's audio, of every group of the Expert guitar chart
// (the Expert chart keeps every note of the lead part; a chord is one group).
bool group_onsets(const std::string &folder, std::vector<double> &onsets) {
  std::string name = folder.substr(folder.find_last_of('/') + 1);
  for (const SCORE &score : compose_demo_songs()) {
    if (score.folder != name) continue;
    int last_step = -1;
    for (const SCORE_NOTE &note : score.notes) {
      if (note.part != PART_LEAD || note.fret < 0 || note.step == last_step) continue;
      last_step = note.step;
      onsets.push_back(score.delay_ms / 1000.0 + score_seconds(score, note.step));
    }
    return true;
  }
  return false;
}

double median(std::vector<double> values);

double median_of_last(const std::vector<double> &values, size_t count) {
  return median(std::vector<double>(values.end() - static_cast<long>(std::min(count, values.size())), values.end()));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void print_section(const char *name, const std::vector<double> &offsets, size_t from, size_t count) {
  std::vector<double> part(offsets.begin() + static_cast<long>(from),
                           offsets.begin() + static_cast<long>(std::min(from + count, offsets.size())));
  if (part.empty()) return;
  auto [low, high] = std::minmax_element(part.begin(), part.end());
  double m = median(part);
  std::printf("  %-7s notes %4zu-%-4zu median %+7.1f ms (%+5.2f ticks), from %+7.1f to %+7.1f ms\n", name, from + 1,
              from + part.size(), m * 1000, m * SVL_TICKS_PER_SECOND, *low * 1000, *high * 1000);
}

}  // namespace

int main(int argc, char **argv) {
  bool list = argc == 4 && std::strcmp(argv[3], "--list") == 0;
  if (argc != 3 && !list) {
    std::fprintf(stderr, "usage: strumvale-av-sync RECORDING.wav DEMO_SONG_FOLDER [--list]\n");
    return 2;
  }
  std::string folder = argv[2];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  RECORDING recording;
  std::vector<float> mix;
  std::vector<std::vector<float>> stems;
  std::vector<double> onsets;
  std::string error;
  if (!load_recording(argv[1], recording, error) || !load_song_mix(folder, mix, stems, error)) return fail(error);
  if (!group_onsets(folder, onsets)) return fail(folder + " is not one of the demo songs");

  long recorded_first = -1, song_first = -1;
  std::vector<GAP> gaps = find_gaps(recording.right, &recorded_first);
  std::vector<GAP> song_gaps = find_gaps(mix, &song_first);
  if (recorded_first < 0) return fail("the recording holds no music");
  std::vector<CLICK> clicks = find_clicks(recording);
  size_t hits = 0;
  for (const CLICK &click : clicks) hits += static_cast<size_t>(click.hits);
  std::printf("clicks: %zu for %zu hits of %zu notes to hit\n", clicks.size(), hits, onsets.size());
  size_t skips_left = onsets.size() > hits ? onsets.size() - hits : 0;

  // Where the recording holds a moment of the song: with the gaps cut out, the recorded
  // music is the song from its first sound on, but for a stem the mixer ran short of,
  // which slips later; the match around each click finds the slip.
  std::vector<int16_t> music;  // the recorded music without its gaps
  std::vector<long> cut_before;  // samples cut out before each gap's end
  long cut = 0, from = 0;
  for (const GAP &g : gaps) {
    music.insert(music.end(), recording.right.begin() + from, recording.right.begin() + g.at);
    cut += g.length;
    cut_before.push_back(cut);
    from = g.at + g.length;
  }
  music.insert(music.end(), recording.right.begin() + from, recording.right.end());
  std::vector<float> recorded_envelope = envelope(music), song_envelope = envelope(mix);
  std::vector<double> offsets;
  long lag = find_song_start(recorded_envelope, song_envelope, song_first / MS) * MS;
  if (lag < 0) return fail("the song's beginning is not in the recording");
  // Only the gaps from the song's first sound on count (not those after a menu's sound).
  long song_start = song_first + lag;
  // (a silence the song begins with ends where it starts, give or take the match's reach)
  for (size_t g = 0; g < gaps.size() && gaps[g].at - (g > 0 ? cut_before[g - 1] : 0) <= song_start + FINE_SEARCH; g++)
    song_start += gaps[g].length;
  std::vector<GAP> song_gaps_heard;
  for (const GAP &g : gaps)
    if (g.at > song_start) song_gaps_heard.push_back(g);
  std::printf("%s: %.1f s recorded, the song from %.2f s on\n", folder.c_str(),
              static_cast<double>(recording.right.size()) / RATE, static_cast<double>(song_start) / RATE);
  print_gaps("gaps in the music", song_gaps_heard);
  if (!song_gaps.empty()) print_gaps("(silences in the song itself", song_gaps);
  double start_quality = 0;
  lag = best_lag(music, mix, song_first + lag + FINE_WINDOW / 2, FINE_WINDOW, lag - FINE_SEARCH, lag + FINE_SEARCH,
                 &start_quality);
  size_t gap = 0, note = 0;
  int slips = 0, poor_matches = 0;
  std::vector<std::pair<long, long>> placed;  // each click in the music without gaps, and the lag there
  for (const CLICK &click : clicks) {
    while (gap < gaps.size() && gaps[gap].at + gaps[gap].length <= click.at) gap++;
    long at = click.at - (gap > 0 ? cut_before[gap - 1] : 0);
    double quality = 0, fine_quality = 0;
    long lag_ms = best_lag(recorded_envelope, song_envelope, at / MS - MATCH_WINDOW_MS / 2, MATCH_WINDOW_MS,
                           lag / MS - SLIP_SEARCH_MS, lag / MS + SLIP_SEARCH_MS, &quality);
    if (quality >= GOOD_MATCH) {
      long found = best_lag(music, mix, at - FINE_WINDOW / 2, FINE_WINDOW, lag_ms * MS - FINE_SEARCH,
                            lag_ms * MS + FINE_SEARCH, &fine_quality);
      if (std::labs(found - lag) > FINE_SEARCH) slips++;
      lag = found;
    } else {
      poor_matches++;
    }
    double song_seconds = static_cast<double>(at - lag) / RATE;
    placed.emplace_back(at, lag);
    for (int h = 0; h < click.hits && note < onsets.size(); h++, note++) {
      // Clicks are heard in the order of their notes; where fewer were heard than notes
      // were hit, a note may be passed over when that keeps the offset steadiest.
      double recent = offsets.empty() ? 0.0 : median_of_last(offsets, RECENT_OFFSETS);
      for (size_t skip = 1; skip <= skips_left && note + skip < onsets.size(); skip++) {
        if (std::fabs(song_seconds - onsets[note + skip] - recent) >= std::fabs(song_seconds - onsets[note] - recent))
          break;
        note++;
        skips_left--;
      }
      offsets.push_back(song_seconds - onsets[note]);
      if (list)
        std::printf("click at %9.4f s of the recording, %9.4f s of the song; note at %9.4f s; match %.2f\n",
                    static_cast<double>(click.at) / RATE, song_seconds, onsets[note], quality);
    }
  }
  if (offsets.empty()) return fail("no click in the recording: was the game run with --hit-clicks?");
  // Whether the stems kept in step: each matched on its own against the recorded music
  // at the start, middle and end, against where the whole song was found there.
  std::printf("stems (song, guitar, rhythm, drums) against the whole music, in ms, at the start, middle and end:");
  for (size_t k : {size_t{0}, placed.size() / 2, placed.size() - 1}) {
    std::printf(" |");
    for (const std::vector<float> &stem : stems) {
      double quality = 0;
      long found = best_lag(music, stem, placed[k].first - STEM_WINDOW / 2, STEM_WINDOW,
                            placed[k].second - STEM_SEARCH, placed[k].second + STEM_SEARCH, &quality);
      // A stem without sharp sounds there (held chords) cannot be placed.
      if (quality < GOOD_STEM_MATCH || std::labs(found - placed[k].second) >= STEM_SEARCH)
        std::printf(" ?");
      else
        std::printf(" %+.1f", static_cast<double>(found - placed[k].second) * 1000 / RATE);
    }
  }
  std::printf("\n");
  std::printf("stems slipped %d times; %d clicks matched too poorly to place (placed as the one before)\n",
              slips, poor_matches);
  std::printf("offset of the board against the music (+: notes judged after their sound):\n");
  size_t section = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(offsets.size()) * SECTION_FRACTION));
  print_section("start", offsets, 0, section);
  print_section("middle", offsets, offsets.size() / 2 - std::min(offsets.size() / 2, section / 2), section);
  print_section("end", offsets, offsets.size() - section, section);
  print_section("all", offsets, 0, offsets.size());
  return 0;
}
