// Demo-song composer: the synthesiser. Each note is rendered on its own and added into
// the part's buffer. Plucked notes stop a few milliseconds before their slot ends, so
// every charted note starts with a clear attack out of near silence.
// Depends on the score.
#include "tools/demo_songs/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Gate timings in seconds. For a sixteenth-note slot of 0.125 s (120 bpm), the gate starts closing
// at 0.125 - 0.010 - 0.006 = 0.109 s and is silent from 0.115 s, so the last 10 ms of the slot are
// silent.
constexpr double PI = 3.14159265358979323846;
constexpr double ATTACK = 0.003, RELEASE = 0.006, GAP = 0.010;  // seconds
// Indexed by SCORE_PART. render_part scales each stem so that its loudest sample reaches this
// level.
constexpr float PART_PEAK[PART_COUNT] = {0.32f, 0.34f, 0.42f, 0.2f};

// A linear congruential generator seeded by its caller, so the same seed always gives the same
// noise.
struct NOISE {
  uint32_t state;
  float next() {
    state = state * 1103515245u + 12345u;
    // Takes 16 bits from the middle of the state and maps 0..65535 onto -1 .. just under 1.
    return (float)((state >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  }
};

// Equal temperament around MIDI 69 = 440 Hz; for example, 57 gives 220 Hz.
double pitch_hz(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// Gate: a fast attack, held until shortly before the end of the note's slot.
double gate(double t, double duration) {
  // The floor of twice the attack time keeps very short slots from starting their release before
  // the attack has finished.
  double off = std::max(ATTACK * 2, duration - GAP - RELEASE);
  if (t < ATTACK) return t / ATTACK;
  if (t < off) return 1;
  return std::max(0.0, 1 - (t - off) / RELEASE);
}

// A plucked string: harmonics whose upper partials die away faster.
void pluck(std::vector<float> &out, size_t first, double duration, double hz, float velocity, int harmonics,
           double decay, double brightness_decay, double drive, bool vibrato) {
  // The note is rendered only for its slot, and the loop also stops at the end of the buffer.
  size_t count = (size_t)(duration * SYNTH_SAMPLE_RATE);
  double phase = 0;
  for (size_t i = 0; i < count && first + i < out.size(); i++) {
    double t = (double)i / SYNTH_SAMPLE_RATE;
    // Vibrato starts after 0.25 s and its depth ramps up over the next 0.25 s to ±0.4 % at 5.5 Hz.
    double wobble = vibrato && t > 0.25 ? 1 + 0.004 * std::sin(2 * PI * 5.5 * t) * std::min(1.0, (t - 0.25) * 4) : 1;
    phase += 2 * PI * hz * wobble / SYNTH_SAMPLE_RATE;
    double sum = 0;
    // Partial k has amplitude 1/k and fades at decay + brightness_decay·k per second. For the
    // lead, partial 9 fades at 11.1/s against 2.3/s for the fundamental.
    for (int k = 1; k <= harmonics; k++)
      sum += std::sin(phase * k) * std::exp(-t * (decay + brightness_decay * k)) / k;
    // The tanh soft clip is divided by tanh(drive), so a sum of 1 still maps to 1.
    double v = drive > 0 ? std::tanh(drive * sum) / std::tanh(drive) : sum;
    out[first + i] += (float)(v * velocity * gate(t, duration));
  }
}

// `voice` indexes LENGTH, so it must be a DRUM_VOICE from 0 to 4. A hit sounds for its full length
// whatever the note's length. `high` is a first difference of the noise (bright), and `low` is a
// one-pole smoothing of it (dull).
void drum(std::vector<float> &out, size_t first, int voice, float velocity, NOISE &noise) {
  constexpr double LENGTH[] = {0.45, 0.3, 0.09, 0.45, 1.6};
  size_t count = (size_t)(LENGTH[voice] * SYNTH_SAMPLE_RATE);
  double phase = 0;
  float previous = 0, low = 0;
  for (size_t i = 0; i < count && first + i < out.size(); i++) {
    double t = (double)i / SYNTH_SAMPLE_RATE;
    float n = noise.next(), high = n - previous;
    previous = n;
    low += 0.25f * (n - low);
    // A 1 ms ramp, so the hit does not start with a click.
    double attack = std::min(1.0, t / 0.001);
    double v = 0;
    switch (voice) {
      case DRUM_KICK:
        // The kick's pitch sweeps down from 148 Hz towards 48 Hz.
        phase += 2 * PI * (48 + 100 * std::exp(-t * 28)) / SYNTH_SAMPLE_RATE;
        v = std::sin(phase) * std::exp(-t * 6.5) + 0.15 * low * std::exp(-t * 120);
        break;
      case DRUM_SNARE:
        phase += 2 * PI * 190 / SYNTH_SAMPLE_RATE;
        v = 0.55 * (0.6 * n + 0.4 * high) * std::exp(-t * 16) + 0.45 * std::sin(phase) * std::exp(-t * 22);
        break;
      case DRUM_HAT: v = 0.45 * high * std::exp(-t * 55); break;
      case DRUM_TOM:
        phase += 2 * PI * (105 + 45 * std::exp(-t * 18)) / SYNTH_SAMPLE_RATE;
        v = 0.8 * std::sin(phase) * std::exp(-t * 8) + 0.1 * low * std::exp(-t * 60);
        break;
      case DRUM_CRASH: v = 0.35 * (0.7 * high + 0.3 * n) * std::exp(-t * 2.6); break;
    }
    out[first + i] += (float)(v * attack * velocity);
  }
}

// A soft pad: three detuned sawtooth voices through a gentle low-pass filter.
void pad(std::vector<float> &out, size_t first, double duration, double hz, float velocity) {
  constexpr double DETUNE[3] = {0.997, 1.0, 1.0031}, ATTACK_PAD = 0.35, RELEASE_PAD = 0.6;
  // Renders past the slot by the release time, so the pad fades out after its note ends.
  size_t count = (size_t)((duration + RELEASE_PAD) * SYNTH_SAMPLE_RATE);
  double phase[3] = {0.0, 0.31, 0.67}, low = 0, lower = 0;
  // A one-pole low-pass coefficient for about 1400 Hz. It is applied twice below for a steeper
  // slope.
  double k = 1 - std::exp(-2 * PI * 1400.0 / SYNTH_SAMPLE_RATE);
  for (size_t i = 0; i < count && first + i < out.size(); i++) {
    double t = (double)i / SYNTH_SAMPLE_RATE;
    double saw = 0;
    for (int v = 0; v < 3; v++) {
      phase[v] += hz * DETUNE[v] / SYNTH_SAMPLE_RATE;
      // Phase wraps into [0, 1), so each voice's sawtooth 2·phase−1 spans -1..1. The sum of the
      // three voices is divided by 3 when mixed.
      phase[v] -= std::floor(phase[v]);
      saw += 2 * phase[v] - 1;
    }
    low += k * (saw - low);
    lower += k * (low - lower);
    // A linear rise over 0.35 s, then a linear fall over 0.6 s once the slot ends.
    double env = std::min(1.0, t / ATTACK_PAD) * (t < duration ? 1 : std::max(0.0, 1 - (t - duration) / RELEASE_PAD));
    out[first + i] += (float)(lower * env * velocity / 3);
  }
}

}  // namespace

double song_audio_seconds(const SCORE &score) {
  return score.delay_ms / 1000.0 + score_seconds(score, score.total_steps) + SYNTH_TAIL_SECONDS;
}

std::vector<float> render_part(const SCORE &score, int part) {
  // Every stem gets the same length from song_audio_seconds.
  std::vector<float> out((size_t)(song_audio_seconds(score) * SYNTH_SAMPLE_RATE), 0.0f);
  // The seed differs per part but not per run. The generator is shared by all drum hits, so
  // successive hits get different noise.
  NOISE noise{0x2545F491u + (uint32_t)part};
  double delay = score.delay_ms / 1000.0;
  for (const SCORE_NOTE &n : score.notes) {
    if (n.part != part) continue;
    double start = delay + score_seconds(score, n.step);
    // Measured as the difference of two tempo-mapped times, so a tempo change inside a note
    // changes its duration.
    double duration = delay + score_seconds(score, n.step + n.length) - start;
    size_t first = (size_t)std::llround(start * SYNTH_SAMPLE_RATE);
    switch (part) {
      // Only lead notes of six steps or more get vibrato.
      case PART_LEAD: pluck(out, first, duration, pitch_hz(n.pitch), n.velocity, 9, 1.2, 1.1, 2.2, n.length >= 6); break;
      case PART_BASS: pluck(out, first, duration, pitch_hz(n.pitch), n.velocity, 6, 0.9, 2.2, 1.2, false); break;
      case PART_DRUMS: drum(out, first, n.pitch, n.velocity, noise); break;
      case PART_PADS: pad(out, first, duration, pitch_hz(n.pitch), n.velocity); break;
    }
  }
  // Scale to the part's peak so the four stems sum without clipping.
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  // A silent stem (peak 0) is left as zeros instead of being divided by zero.
  if (peak > 0)
    for (float &v : out) v *= PART_PEAK[part] / peak;
  return out;
}
