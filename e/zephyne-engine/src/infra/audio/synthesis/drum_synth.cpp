/*
 * Synthesizes drum hits from sines and noise and adds them to an interleaved stereo buffer. A
 * render derives the hit's length, gain, pan and noise seed from the event, then runs one loop
 * that shapes each frame by piece and articulation. Oscillator phases and noise state live inside
 * that call, so the same event and sizes add the same sound each time. The audition path builds a
 * single event, renders it into a zeroed buffer and then scales the result down if it peaks too
 * high.
 */
#include "zephyne/infra/drum_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/fnv1a.h"
#include "base/saturate.h"

namespace zephyne {

using onset::Articulation;
using onset::DrumPiece;

namespace {

struct PieceRecipe {
  std::uint64_t min_ring_ms;
  float pan;  // -1 left .. +1 right
};
// Looked up by the piece's enum value, so the rows must stay in the order of DrumPiece.
constexpr std::array<PieceRecipe, onset::kDrumPieceCount> kRecipes{{
    {480, 0.0f},    // kick
    {340, 0.0f},    // snare
    {145, -0.32f},  // closed_hat
    {880, -0.32f},  // open_hat
    {90, 0.0f},     // pedal_hat
    {1450, 0.34f},  // ride
    {1900, -0.2f},  // crash
    {620, 0.28f},   // low_tom
    {620, 0.0f},    // mid_tom
    {620, -0.22f},  // high_tom
}};

// Looked up by the articulation's enum value. An entry left out would become 0 and mute that
// articulation.
constexpr std::array<float, onset::kArticulationCount> kArticulationGain{1.0f, 0.44f, 1.16f, 1.1f,
                                                                         1.0f, 1.04f, 1.0f};

struct MetalRecipe {
  float f1, f2;  // Hz
  float noise_gain;
  float decay;  // 1/s
};

// Called for each hit whatever its piece: a kick, snare or tom gets the crash row too, but its
// branch of the render never reads it.
MetalRecipe metal_recipe(DrumPiece piece) noexcept {
  switch (piece) {
    case DrumPiece::closed_hat:
      return {5350.0f, 8100.0f, 0.82f, 34.0f};
    case DrumPiece::open_hat:
      return {4800.0f, 7200.0f, 0.84f, 5.2f};
    case DrumPiece::pedal_hat:
      return {4900.0f, 7300.0f, 0.78f, 48.0f};
    case DrumPiece::ride:
      return {3680.0f, 6140.0f, 0.6f, 3.0f};
    default:
      return {3180.0f, 5740.0f, 0.78f, 2.1f};  // crash
  }
}

float tom_pitch(DrumPiece piece) noexcept {
  return piece == DrumPiece::low_tom ? 88.0f : piece == DrumPiece::mid_tom ? 126.0f : 174.0f;
}

std::size_t index_of(DrumPiece piece) noexcept {
  return static_cast<std::size_t>(piece);
}

std::uint8_t clamped_velocity(std::uint8_t v) noexcept {
  return v == 0 ? std::uint8_t{1} : std::min<std::uint8_t>(v, 127);
}

// One sine with an unwrapped f32 phase, advanced before each use.
class Oscillator {
 public:
  explicit Oscillator(float sample_rate) noexcept
      : rate_(sample_rate), limit_(0.44f * sample_rate) {}
  float next(float hz) noexcept {
    // std::clamp would pass a NaN through, and one NaN would stay in the phase for the rest of the
    // hit. At 8000 Hz the limit is 3520 Hz, so both closed hat partials are held there.
    const float f = std::isnan(hz) ? limit_ : std::clamp(hz, 1.0f, limit_);
    // The snare takes sines of 0.5 and 2.4 times this phase. Wrapping it at 2 pi would put jumps
    // into those.
    phase_ += 2.0f * std::numbers::pi_v<float> * f / rate_;
    return phase_;
  }

 private:
  float rate_;
  float limit_;
  float phase_ = 0.0f;
};

// u64 x u32 / 1000, rounded up, the product saturating.
std::uint64_t ceil_ms_to_frames(std::uint64_t ms, std::uint32_t rate) noexcept {
  const std::uint64_t p = base::saturating_mul<std::uint64_t>(ms, rate);
  // 1 ms at 44100 Hz is 44 whole frames with a remainder of 100, giving 45.
  return p / 1000 + (p % 1000 != 0 ? 1 : 0);
}

}  // namespace

std::string_view error_text(DrumSynthError error) noexcept {
  switch (error) {
    case DrumSynthError::zero_sample_rate:
      return "sample rate must be greater than zero";
    case DrumSynthError::buffer_size_mismatch:
      return "buffer must hold two samples per frame";
  }
  return "drum synthesis failed";
}

// The recipe's ring is a floor and 2800 ms caps what the event may ask for: a kick of 120 ms lasts
// 480, one of 5000 lasts 2800. Choke is applied last, so it can cut below the ring: a closed hat
// drops from 145 to 130.
std::uint64_t hit_length_ms(const onset::DrumScoreEvent& event) noexcept {
  const std::uint64_t ring = kRecipes[index_of(event.piece)].min_ring_ms;
  const std::uint64_t length = std::max(ring, std::min<std::uint64_t>(event.durationMs, 2800));
  return event.articulation == Articulation::choke ? std::min<std::uint64_t>(length, 130) : length;
}

// The power below 1 lifts soft hits: with an articulation gain of 1, velocity 127 gives 0.74 and
// velocity 64 about 0.44 rather than 0.37.
float hit_gain(const onset::DrumScoreEvent& event) noexcept {
  const float v = static_cast<float>(clamped_velocity(event.velocity));
  return std::pow(v / 127.0f, 0.75f) *
         kArticulationGain[static_cast<std::size_t>(event.articulation)] * 0.74f;
}

// Equal-power pan: the squares of the two gains add up to 1. The centre gives 0.707 each; the ride
// at 0.34 gives about 0.574 left and 0.819 right.
PanGains pan_gains(DrumPiece piece) noexcept {
  const float p = kRecipes[index_of(piece)].pan;
  return {std::sqrt((1.0f - p) / 2.0f), std::sqrt((1.0f + p) / 2.0f)};
}

std::uint32_t noise_seed(const onset::DrumScoreEvent& event) noexcept {
  char time_bytes[8];
  // Bytes are taken by shifting, lowest first, so the seed doesn't depend on the machine's byte
  // order.
  for (int i = 0; i < 8; ++i)
    time_bytes[i] = static_cast<char>((event.timestampMs >> (8 * i)) & 0xFF);
  const std::uint32_t hash =
      base::fnv1a32(std::string_view(time_bytes, 8), base::fnv1a32(event.id)) ^
      onset::gm_note(event.piece, event.articulation);
  // Zero must not reach the render's xorshift generator: it would stay zero and turn the noise
  // into a constant -1.
  return hash == 0 ? 2654435769u : hash;
}

std::expected<void, DrumSynthError> render_drum_hit(const onset::DrumScoreEvent& event,
                                                    std::uint64_t max_length_ms,
                                                    std::uint32_t sample_rate, std::uint64_t frames,
                                                    std::span<float> buffer) {
  if (sample_rate == 0) return std::unexpected(DrumSynthError::zero_sample_rate);
  // The first test keeps 2 * frames from wrapping: 2^63 frames with an empty buffer would
  // otherwise compare 0 with 0 and pass.
  if (frames > buffer.size() / 2 || buffer.size() != 2 * frames)
    return std::unexpected(DrumSynthError::buffer_size_mismatch);
  const std::uint64_t s0 = ceil_ms_to_frames(event.timestampMs, sample_rate);
  // A hit that starts at or after the buffer's end is a success that adds nothing.
  if (frames <= s0) return {};
  const std::uint64_t length_ms = std::min(max_length_ms, hit_length_ms(event));
  const std::uint64_t m =
      std::min(std::max<std::uint64_t>(ceil_ms_to_frames(length_ms, sample_rate), 1), frames - s0);
  // The fade takes 18 ms but no more than a third of the hit, and at least one frame because it is
  // a divisor below. At 44100 Hz, 18 ms is 794 frames.
  const std::uint64_t fade =
      std::max<std::uint64_t>(1, std::min(m / 3, ceil_ms_to_frames(18, sample_rate)));

  const float gain = hit_gain(event);
  const PanGains pan = pan_gains(event.piece);
  const float sr = static_cast<float>(sample_rate);
  std::uint32_t x = noise_seed(event);
  float n_prev = 0.0f;
  Oscillator osc1(sr), osc2(sr);
  const DrumPiece piece = event.piece;
  const Articulation art = event.articulation;
  const bool rimshot = art == Articulation::rimshot;
  const MetalRecipe metal = metal_recipe(piece);
  const float metal_tone_gain = art == Articulation::bell ? 0.75f : 0.2f;
  const float kick_click = art == Articulation::accent ? 0.28f : 0.19f;
  const float snare_base = rimshot ? 255.0f : 188.0f;
  const float snare_decay = rimshot ? 19.0f : 13.5f;
  const float tom_base = tom_pitch(piece);

  float* out = buffer.data() + 2 * s0;
  for (std::uint64_t k = 0; k < m; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Maps the 32-bit state to the range -1 to 1.
    const float n = static_cast<float>(x) * 0x1p-32f * 2.0f - 1.0f;
    const float t = static_cast<float>(k) / sr;
    float o = 0.0f;
    switch (piece) {
      case DrumPiece::kick: {
        // The pitch falls from 156 Hz at the start towards 46 Hz.
        const float phi = osc1.next(110.0f * std::exp(-32.0f * t) + 46.0f);
        const float body = std::tanh(1.15f * std::sin(phi)) * std::exp(-8.8f * t);
        const float click = n * std::exp(-95.0f * t) * kick_click;
        o = 0.92f * body + click;
        break;
      }
      case DrumPiece::snare:
        if (art == Articulation::side_stick) {
          const float phi = osc1.next(1850.0f);
          const float tone =
              (0.78f * std::sin(phi) + 0.22f * std::sin(0.5f * phi)) * std::exp(-72.0f * t);
          o = tone + 0.09f * n * std::exp(-240.0f * t);
        } else {
          const float phi = osc1.next((1.0f + 0.16f * std::exp(-42.0f * t)) * snare_base);
          const float tone = std::sin(phi) * std::exp(-21.0f * t);
          // Subtracting part of the previous noise sample thins the low end; the cymbals below do
          // it harder, with 0.92.
          const float buzz = (n - 0.74f * n_prev) * std::exp(-snare_decay * t);
          const float ring = rimshot ? 0.24f * std::sin(2.4f * phi) * std::exp(-34.0f * t) : 0.0f;
          o = 0.38f * tone + 0.7f * buzz + ring;
        }
        break;
      case DrumPiece::closed_hat:
      case DrumPiece::open_hat:
      case DrumPiece::pedal_hat:
      case DrumPiece::ride:
      case DrumPiece::crash: {
        const float phi1 = osc1.next(metal.f1);
        const float phi2 = osc2.next(metal.f2);
        const float tone = (0.55f * std::sin(phi1) + 0.45f * std::sin(phi2)) * metal_tone_gain;
        const float body = (n - 0.92f * n_prev) * metal.noise_gain + tone;
        // The attack ramp starts at 0 and reaches full level after 1/520 s, about 2 ms.
        o = std::min(520.0f * t, 1.0f) * std::exp(-metal.decay * t) * body;
        break;
      }
      case DrumPiece::low_tom:
      case DrumPiece::mid_tom:
      case DrumPiece::high_tom: {
        const float phi = osc1.next((1.0f + 0.36f * std::exp(-20.0f * t)) * tom_base);
        o = 0.9f * std::sin(phi) * std::exp(-7.2f * t) + 0.14f * n * std::exp(-72.0f * t);
        break;
      }
    }
    // Falls linearly from 1 at k = m - fade to 1/fade on the last frame.
    const float envelope =
        k + fade < m ? 1.0f : static_cast<float>(m - k) / static_cast<float>(fade);
    const float a = o * gain * envelope;
    // Adds rather than assigns, so overlapping hits can share a buffer. The sum isn't limited
    // here.
    out[2 * k] += a * pan.left;
    out[2 * k + 1] += a * pan.right;
    n_prev = n;
  }
  return {};
}

// Only ever turns down: a peak of 1.88 scales everything by 0.5, while 0.94 or less leaves the
// samples alone and returns 1. NaN samples don't count towards the peak.
float limit_audition_peak(std::span<float> samples) noexcept {
  float peak = 0.0f;
  for (float s : samples)
    if (!std::isnan(s)) peak = std::max(peak, std::fabs(s));
  if (!(peak > 0.94f)) return 1.0f;
  const float factor = 0.94f / peak;
  for (float& s : samples) s *= factor;
  return factor;
}

pcm::AudioBuffer audition_hit(DrumPiece piece, Articulation articulation, std::uint8_t velocity,
                              std::uint32_t sample_rate) {
  onset::DrumScoreEvent hit;
  hit.id = "audition";
  hit.timestampMs = 0;
  hit.durationMs = 120;
  hit.piece = piece;
  hit.articulation = articulation;
  hit.velocity = clamped_velocity(velocity);
  hit.confidence = 1.0f;
  hit.source = onset::HitSource::manual;
  const std::uint32_t rate = sample_rate == 0 ? 44100 : sample_rate;
  // The ride and crash ring longer than this cap, so they are cut to 1200 ms and fade out at that
  // point.
  const std::uint64_t length_ms = std::min<std::uint64_t>(hit_length_ms(hit), 1200);
  const std::uint64_t frames = std::max<std::uint64_t>(ceil_ms_to_frames(length_ms, rate), 256);
  std::vector<float> samples(2 * frames, 0.0f);
  // The rate is non-zero and the buffer has its size: the render cannot fail.
  (void)render_drum_hit(hit, length_ms, rate, frames, samples);
  limit_audition_peak(samples);
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), rate);
}

}  // namespace zephyne
