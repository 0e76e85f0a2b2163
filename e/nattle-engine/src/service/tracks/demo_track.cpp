/*
 * Synthesizes an eight-bar stereo clip from four instruments and wraps it as a track. Each
 * instrument function places its notes through Synth::add, which mixes them into two shared
 * channel buffers and wraps what runs past the end back to the start. finish then scales the mix
 * to a fixed peak and interleaves it. Bars 0 to 3 are a sparser, quieter arrangement of the
 * four-bar pattern that bars 4 to 7 repeat in full. All notes draw on one noise sequence, so the
 * order and length of the add calls are part of the result.
 */
#include "nattle/service/tracks/demo_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "base/invariant.h"

namespace nattle {

namespace {

// Every sum and product below is single precision: the demo is fixed by these
// exact operations (the build never fuses multiply-adds).
constexpr float kStep = 0.14423077f;  // s, a sixteenth at 104 beats per minute
// One step is about 6923.08 samples, so a bar of 16 steps is about 110769.
constexpr float kRate = 48000.0f;

constexpr std::array<std::array<int, 5>, 4> kChords{{
    {53, 57, 60, 64, 67},
    {52, 55, 59, 62, 67},
    {48, 52, 55, 59, 62},
    {50, 53, 57, 60, 65},
}};
// Entry i belongs to chord i; both are picked by bar % 4.
constexpr std::array<int, 4> kBassRoots{29, 28, 33, 26};
// Six notes for each of the four bars. The character codes themselves serve as note numbers.
constexpr char kMelody[] = "LOQTQOJLOSOLHLOQTSQMLJHE";

// Equal temperament with note 69 at 440 Hz; 12 notes lower, 57 gives 220 Hz.
float midi_hz(int note) {
  return 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
}
// A linear fade held at 1. With b = t it fades in over 1 / a seconds; with b = end - t it fades
// out over the last 1 / a seconds. There is no lower bound, so a voice must not run past its end
// time.
float ramp(float a, float b) {
  return std::min(1.0f, a * b);
}

// Owns the mix buffers and the noise generator for one rendering.
class Synth {
 public:
  Synth() : left_(kDemoFrames), right_(kDemoFrames) {}

  // Renders `samples` samples from the step position `step`; `voice(t, noise,
  // previous noise)` gives (left, right). The shared noise steps once per sample.
  template <class Voice>
  void add(float step, std::uint64_t samples, Voice&& voice) {
    const auto start = static_cast<std::uint64_t>(std::lround(step * kStep * kRate));
    float previous = 0.0f;
    for (std::uint64_t k = 0; k < samples; ++k) {
      // Drawn even for voices that ignore it. Changing the length of a pad note therefore changes
      // the noise in every drum hit after it.
      const float noise = next_noise();
      const float t = static_cast<float>(k) / kRate;
      const auto [l, r] = voice(t, noise, previous);
      // Wrapping lets the tails of the last bar ring on under the first, so the clip can loop
      // without cutting them off.
      const std::uint64_t at = (start + k) % kDemoFrames;
      left_[at] += l;
      right_[at] += r;
      previous = noise;
    }
  }

  std::vector<float> finish() {
    float m = 0.0f;
    for (std::uint64_t k = 0; k < kDemoFrames; ++k)
      m = std::max({m, std::fabs(left_[k]), std::fabs(right_[k])});
    // One factor for both channels keeps the stereo balance. The lower bound on the peak avoids a
    // division by zero and limits the gain to 78.
    const float scale = 0.78f / std::max(m, 0.01f);
    std::vector<float> out(2 * kDemoFrames);
    for (std::uint64_t k = 0; k < kDemoFrames; ++k) {
      out[2 * k] = left_[k] * scale;
      out[2 * k + 1] = right_[k] * scale;
    }
    return out;
  }

 private:
  // A 32-bit xorshift generator. The shifts and their order fix the sequence.
  float next_noise() {
    noise_ ^= noise_ << 13;
    noise_ ^= noise_ >> 17;
    noise_ ^= noise_ << 5;
    // Reading the state as signed gives noise between -1 and 1.
    return static_cast<float>(static_cast<std::int32_t>(noise_)) * 0x1p-31f;
  }

  std::vector<float> left_, right_;
  // Must not be zero, because xorshift would then yield zero forever. A fixed seed makes each
  // rendering the same.
  std::uint32_t noise_ = 36901;
};

struct Pair {
  float left, right;
};

void pads(Synth& s, int bar) {
  constexpr std::array<float, 5> pans{-0.21f, 0.53f, -0.69f, 0.39f, -0.13f};
  struct Layer {
    float offset, gain, decay;
  };
  constexpr std::array<Layer, 3> layers{
      {{0.0f, 0.058f, 1.55f}, {7.14f, 0.031f, 2.5f}, {10.0f, 0.046f, 1.85f}}};
  for (int i = 0; i < 5; ++i) {
    const float p = pans[i];
    // Detunes each note slightly by its pan position, so that left and right notes drift against
    // each other; a pan of 0.53 raises the pitch by about 0.085 %.
    const float f = midi_hz(kChords[bar % 4][i]) * (1.0f + 0.0016f * p);
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
      const Layer& ly = layers[layer];
      // Spreads the chord like a strum: the fifth note starts 0.112 steps, about 16 ms, after the
      // first.
      const float step = static_cast<float>(16 * bar) + ly.offset + 0.028f * static_cast<float>(i);
      // The squares of the two gains add up to the same sum for every pan, so moving a note does
      // not change its total power.
      const float gl = 1.2f * ly.gain * std::sqrt(1.0f - p),
                  gr = 1.2f * ly.gain * std::sqrt(1.0f + p);
      s.add(step, 83520, [&](float t, float, float) {
        const float h = 2.0f * std::numbers::pi_v<float> * f * t;
        const float value =
            (std::sin(h + 0.42f * std::sin(2.003f * h) * std::exp(-6.0f * t)) +
             0.21f * std::sin(2.0f * h) + 0.084f * std::sin(5.013f * h) * std::exp(-3.7f * t)) *
            std::exp(-ly.decay * t);
        // 1.74 s is 83520 samples at 48000 Hz. The sample count and this end time must change
        // together, or the fade is cut short or turns negative.
        const float env = ramp(1200.0f, t) * ramp(90.0f, t) * ramp(80.0f, 1.74f - t);
        return Pair{gl * env * value, gr * env * value};
      });
      // The second half adds one sustained voice per chord note. Its gains use the opposite signs
      // of p, which puts it on the other side from the plucked note.
      if (bar >= 4 && layer == 0) {
        const float hl = 0.034f * std::sqrt(1.0f + p), hr = 0.034f * std::sqrt(1.0f - p);
        s.add(step, 134400, [&](float t, float, float) {
          const float h = 2.0f * std::numbers::pi_v<float> * f * t;
          const float value =
              std::sin(0.995f * h) + 0.17f * std::sin(4.02f * h) + 0.32f * std::sin(2.006f * h);
          // Swells in over about 0.38 s and fades over the last 0.74 s of its 2.8 s.
          const float env =
              ramp(1200.0f, t) * ramp(2.6f, t) * ramp(80.0f, 2.8f - t) * ramp(1.35f, 2.8f - t);
          return Pair{hl * env * value, hr * env * value};
        });
      }
    }
  }
}

void bass(Synth& s, int bar) {
  struct Note {
    float step;
    int interval;
    float steps;
  };
  constexpr std::array<Note, 5> notes{
      {{0.0f, 0, 5.0f}, {6.12f, 12, 1.55f}, {8.0f, 0, 3.0f}, {11.13f, 7, 1.7f}, {14.0f, 12, 1.5f}}};
  const float level = bar < 4 ? 0.117f : 0.184f;
  for (const Note& n : notes) {
    const float f = midi_hz(kBassRoots[bar % 4] + n.interval);
    // Note lengths are in steps: 5 steps last about 0.72 s, or 34615 samples.
    const float length = n.steps * kStep;
    const auto samples = static_cast<std::uint64_t>(std::lround(length * kRate));
    s.add(static_cast<float>(16 * bar) + n.step, samples, [&](float t, float, float) {
      const float h = 2.0f * std::numbers::pi_v<float> * f * t;
      // tanh rounds off the summed harmonics and keeps them within -1 and 1 before the level is
      // applied.
      const float value = std::tanh(1.32f * (std::sin(h) + 0.26f * std::sin(2.0f * h) +
                                             0.17f * std::sin(3.0f * h))) *
                          std::exp(-1.25f * t);
      const float env =
          ramp(1200.0f, t) * ramp(64.0f, t) * ramp(80.0f, length - t) * ramp(22.0f, length - t);
      const float v = level * env * value;
      return Pair{v, v};
    });
  }
}

void lead(Synth& s, int bar) {
  constexpr std::array<float, 6> steps{2.0f, 3.16f, 6.0f, 9.13f, 12.0f, 14.0f};
  struct Tap {
    float delay, left, right;
  };
  // The delays are in steps, so the two echoes follow about 0.43 s and 0.87 s after the note. They
  // get weaker and lean left, then right.
  constexpr std::array<Tap, 3> taps{{{0.0f, 0.100164f, 0.109623f},
                                     {3.0f, 0.0645774f, 0.0209227f},
                                     {6.0f, 0.0079599f, 0.0329945f}}};
  for (int n = 0; n < 6; ++n) {
    // The first half plays just the notes at steps 6, 12 and 14.
    if (bar < 4 && n != 2 && n != 4 && n != 5) continue;
    const float f = midi_hz(static_cast<int>(kMelody[6 * (bar % 4) + n]));
    for (const Tap& tap : taps)
      s.add(static_cast<float>(16 * bar) + steps[n] + tap.delay, 40320, [&](float t, float, float) {
        // The second term is a vibrato of 5 Hz, since 31.415928 is 10 pi.
        const float h = 2.0f * std::numbers::pi_v<float> * f * t + 0.06f * std::sin(31.415928f * t);
        const float value =
            (std::sin(h) + 0.27f * std::sin(2.001f * h) + 0.13f * std::sin(3.0f * h)) *
            std::exp(-5.7f * t);
        const float env = ramp(1200.0f, t) * ramp(130.0f, t) * ramp(80.0f, 0.84f - t);
        return Pair{tap.left * env * value, tap.right * env * value};
      });
  }
}

void drums(Synth& s, int bar) {
  const float base = static_cast<float>(16 * bar);
  const float k = bar < 4 ? 0.25f : 0.38f;
  static constexpr std::array<float, 4> odd_kicks{0.0f, 3.2f, 8.0f, 11.18f};
  static constexpr std::array<float, 3> even_kicks{0.0f, 6.12f, 10.0f};
  const auto kick = [&](float step) {
    s.add(base + step, 23040, [&](float t, float noise, float) {
      // The phase term makes the pitch fall from about 203 Hz at the hit to 48 Hz. The noise part
      // dies within a few milliseconds and forms the click.
      const float value = k * (std::sin(2.0f * std::numbers::pi_v<float> *
                                        (48.0f * t + 2.35f * (1.0f - std::exp(-66.0f * t)))) *
                                   std::exp(-10.7f * t) +
                               0.19f * noise * std::exp(-530.0f * t));
      const float v = ramp(1200.0f, t) * ramp(80.0f, 0.48f - t) * value;
      return Pair{v, v};
    });
  };
  if (bar % 2 == 1)
    for (float st : odd_kicks) kick(st);
  else
    for (float st : even_kicks) kick(st);

  const float a = bar < 4 ? 0.135f : 0.22f;
  struct Burst {
    float delay, left, right;
  };
  constexpr std::array<Burst, 3> claps{{{0.017f, 0.0639317f, 0.105122f},
                                        {0.053f, 0.107261f, 0.0602754f},
                                        {0.09f, 0.0753442f, 0.097269f}}};
  for (float st : {4.08f, 12.07f}) {
    s.add(base + st, 15360, [&](float t, float noise, float previous) {
      // Adding part of the previous noise value softens the highs; the hi-hat below subtracts it
      // to keep mostly highs.
      const float value = std::sin(2.0f * std::numbers::pi_v<float> *
                                   (188.0f * t + 0.32f * (1.0f - std::exp(-60.0f * t)))) *
                              std::exp(-23.0f * t) +
                          0.85f * (noise + 0.4f * previous) * std::exp(-18.0f * t);
      const float v = ramp(1200.0f, t) * ramp(80.0f, 0.32f - t) * value;
      return Pair{1.0173495f * a * v, 0.9823442f * a * v};
    });
    // Three short bursts 2 to 13 ms after the hit, each with its own balance, smear it across the
    // stereo field.
    for (const Burst& c : claps)
      s.add(base + st + c.delay, 14880, [&](float t, float noise, float previous) {
        const float v = ramp(1200.0f, t) * ramp(80.0f, 0.31f - t) * (noise + 0.55f * previous) *
                        std::exp(-28.0f * t);
        return Pair{c.left * v, c.right * v};
      });
  }

  constexpr std::array<float, 4> levels{0.027f, 0.016f, 0.061f, 0.022f};
  for (int i = 0; i < 16; ++i) {
    if (bar < 4 && i % 2 == 1) continue;
    // An open hit decays with 13 instead of 62 per second, so it rings nearly five times as long.
    const bool open = i == 14 || (bar >= 4 && i == 6);
    const float r = open ? 13.0f : 62.0f;
    const float pan = i % 4 == 2 ? 0.38f : -0.27f;
    const float gl = levels[i % 4] * std::sqrt(1.0f - pan),
                gr = levels[i % 4] * std::sqrt(1.0f + pan);
    // Odd sixteenths come 0.14 steps, about 20 ms, late, which gives the pattern its swing.
    const float step = base + static_cast<float>(i) + (i % 2 == 1 ? 0.14f : 0.0f);
    s.add(step, 18240, [&](float t, float noise, float previous) {
      const float value =
          (noise - previous + 0.2f * std::sin(2.0f * std::numbers::pi_v<float> * 8210.0f * t)) *
          std::exp(-r * t);
      const float v = ramp(1200.0f, t) * ramp(80.0f, 0.38f - t) * value;
      return Pair{gl * v, gr * v};
    });
  }
}

}  // namespace

// The instruments must keep this order within each bar, because each one moves the shared noise on
// for the next.
SharedTrack demo_track() {
  Synth synth;
  for (int bar = 0; bar < 8; ++bar) {
    pads(synth, bar);
    bass(synth, bar);
    lead(synth, bar);
    drums(synth, bar);
  }
  auto track = TrackAudio::create(kDemoRate, synth.finish());
  if (!track) base::fail_invariant("the synthesized demo clip is not a valid track");
  return *track;
}

}  // namespace nattle
