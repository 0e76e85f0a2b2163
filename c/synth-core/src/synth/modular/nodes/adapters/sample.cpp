/*
 * Maps flat input and parameter arrays onto a sample player and a grain cloud, one frame per call.
 * Both nodes turn pitch, a speed control and the sample's root frequency into a playback speed,
 * step their engine once and scale left and right by a gain. For the granular node, a plan made
 * from the parameters alone decides whether a window table is wanted, and the same slot count that
 * this decision tests also sizes the node's window cache. The builders join sample, engine and
 * cache into the starting state.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "synth/numeric.h"
#include "synth/parameter_value_list.h"
#include "synth/sample_nodes.h"

namespace synth {
namespace {

// Player inputs and parameters by catalog row.
enum PlayerInput : std::size_t {
  kFrequency = 0,
  kTranspose = 1,
  kLinearFm = 2,
  kSpeedOffset = 3,
  kPositionOffset = 4,
  kPlayerGate = 5,
  kPlayerTrigger = 6,
  kCrossfadeOffset = 7,
  kPlayerGain = 8,
  kPlayerFreeze = 9,
};
// Rows 0 to 4 are read through the player's names, so both catalogs must agree on them; they
// differ from row 5 on.
enum GranularInput : std::size_t {
  kDensityOffset = 5,
  kSizeOffset = 6,
  kGrainGate = 7,
  kGrainTrigger = 8,
  kPanOffset = 9,
  kGrainFreeze = 10,
  kGrainGain = 11,
};

// The clamp bounds the speed control before pitch is applied, so the result can exceed 4: a
// control of 4 at 440 Hz with a root of 220 gives 8.
double speed_of(float playback_speed, float offset, float frequency, double root) noexcept {
  const float v = clamp_keep_nan(playback_speed + offset, -4.0f, 4.0f);
  return static_cast<double>(v) * static_cast<double>(frequency) / root;
}

// Mode and boundary bytes: 0 and 1 stay, everything else is the third choice.
std::uint8_t three_way(float v) noexcept {
  const std::uint8_t b = saturating_byte(v);
  return b <= 1 ? b : 2;
}

// Sums parameters and input offsets without clamping most of them, and without checking sizes:
// callers must have verified both spans, as p[26] is read. The planner clamps the result itself.
GrainSettings settings_from(std::span<const float> in, std::span<const float> p) noexcept {
  GrainSettings g;
  g.region_start = p[6];
  g.region_end = p[7];
  // The input is scaled by p[26] first: p[5] = 0.3, an input of 0.5 and p[26] = 0.2 give 0.4.
  g.scan_position = p[5] + in[kPositionOffset] * p[26];
  g.scan_rate = p[21];
  g.density = p[8] + in[kDensityOffset];
  g.launch_spread = p[16];
  g.duration = p[9] + in[kSizeOffset];
  g.duration_spread = p[15];
  g.position_spread = p[10];
  g.pitch_spread = p[11];
  g.reverse_probability = p[17];
  g.balance = p[12] + in[kPanOffset];
  g.pan_spread = p[13];
  g.gain_spread = p[14];
  g.width = p[19];
  g.peak = p[20];
  g.seed = saturating_word(p[25]);
  g.window_shape = std::min<std::uint8_t>(3, saturating_byte(p[18]));
  g.boundary = three_way(p[24]);
  g.restart_on_note = p[22] >= 0.5f;
  g.frozen = p[23] >= 0.5f || in[kGrainFreeze] >= 0.5f;
  return g;
}

void require(std::span<const float> in, std::size_t inputs, std::span<const float> p,
             std::size_t parameters, std::span<float> out, std::size_t outputs) noexcept {
  if (in.size() < inputs || p.size() < parameters || out.size() < outputs) {
    invariant_failure("sample node adapter: slices shorter than the node's catalogs");
  }
}

}  // namespace

void SamplePlayerNode::process_frame(std::span<const float> in, std::span<const float> p,
                                     std::span<float> out) noexcept {
  require(in, kSamplePlayerInputs, p, kSamplePlayerParameters, out, kSamplePlayerOutputs);
  SamplePlaybackControls c;
  c.mode = three_way(p[8]);
  c.region_start = p[5];
  c.region_end = p[6];
  c.note_start = p[7];
  c.loop_overlap = p[9] + in[kCrossfadeOffset];
  c.overlap_shape = p[10];
  c.restart_on_note = p[11] >= 0.5f;
  c.frozen = p[12] >= 0.5f || in[kPlayerFreeze] >= 0.5f;
  const float f = TuningLaw::frequency(tuning, in.first(3), p.first(3));
  const double speed = speed_of(p[4], in[kSpeedOffset], f, root_frequency);
  const float displacement = in[kPositionOffset] * p[14] + p[13];
  const PlaybackStep step =
      playback.step(c, speed, displacement, in[kPlayerGate] >= 0.5f, in[kPlayerTrigger] >= 0.5f);
  const float g = p[3] * in[kPlayerGain];
  out[0] = step.left * g;
  out[1] = step.right * g;
  const std::uint64_t n = playback.frames();
  // Dividing by n - 1 puts the last frame at 1: with 101 frames, cursor 50 reports 0.5. Zero or
  // one frame divides by 1, which avoids both a zero divisor and unsigned wraparound.
  const double divisor = n > 1 ? static_cast<double>(n - 1) : 1.0;
  out[2] = static_cast<float>(std::clamp(step.cursor / divisor, 0.0, 1.0));
  out[3] = step.finished ? 1.0f : 0.0f;
}

GrainSettings granular_settings(std::span<const float> inputs,
                                std::span<const float> parameters) noexcept {
  if (inputs.size() < kGranularInputs || parameters.size() < kGranularParameters) {
    invariant_failure("sample node adapter: slices shorter than the node's catalogs");
  }
  return settings_from(inputs, parameters);
}

void GranularNode::process_frame(std::span<const float> in, std::span<const float> p,
                                 std::span<float> out) noexcept {
  require(in, kGranularInputs, p, kGranularParameters, out, kGranularOutputs);
  // Rebuilt on every frame, so changes in the input offsets reach the cloud at sample rate.
  const GrainSettings settings = settings_from(in, p);
  const float f = TuningLaw::frequency(tuning, in.first(3), p.first(3));
  const double speed = speed_of(p[4], in[kSpeedOffset], f, root_frequency);
  const GrainStep step =
      cloud.step(settings, speed, in[kGrainGate] >= 0.5f, in[kGrainTrigger] >= 0.5f);
  const float g = p[3] * in[kGrainGain];
  out[0] = step.left * g;
  out[1] = step.right * g;
  out[2] = static_cast<float>(step.active);
  out[3] = step.refused ? 1.0f : 0.0f;
  out[4] = static_cast<float>(step.position);
}

// Returns 0 or a power of two. For c = 4, p stops at 256, b is 10240 - 128 = 10112, a sixteenth of
// that is 632, and the result is 512.
std::uint64_t grain_memo_slots(std::size_t c) noexcept {
  if (c < 4) return 0;
  std::uint64_t p = 1;
  while (p < 64 * static_cast<std::uint64_t>(c)) p <<= 1;
  // p is at least 64 * c here, so the unsigned subtraction cannot wrap.
  const std::uint64_t b = 40 * p - 32 * static_cast<std::uint64_t>(c);
  if (b < 32) return 0;
  return std::bit_floor(b / 16);
}

// Returns a default plan when no table is wanted. Inputs are taken as zero, so the plan follows
// the stored parameters and does not see modulation.
GrainWindowPlan GrainWindowPlan::for_node(double engine_rate, std::size_t capacity,
                                          std::span<const float> parameters) noexcept {
  if (parameters.size() < kGranularParameters) {
    invariant_failure("granular window plan: fewer than 27 parameter values");
  }
  const std::array<float, kGranularInputs> zero{};
  const GrainSettings c = settings_from(zero, parameters).clamp();
  const double rate = clamp_engine_rate(engine_rate);
  GrainWindowPlan plan;
  // With no spread in launch or duration, enough memo slots make the table unnecessary. At 48000
  // Hz, capacity 8 and density 20 the bar is 19200; capacity 8 has 1024 slots, so planning goes
  // on. The density test also keeps zero out of the divisor.
  if (c.launch_spread == 0.0f && c.duration_spread == 0.0f && c.density > 0.0f) {
    if (capacity < 1 || capacity > 64) invariant_failure("compiled grain capacity is valid");
    const double m = static_cast<double>(grain_memo_slots(capacity));
    if (m >= rate * static_cast<double>(capacity) / static_cast<double>(c.density)) return plan;
  }
  // One table has one length, which cannot fit grains whose durations vary.
  if (c.window_shape == 1 || c.duration_spread != 0.0f) return plan;
  // The duration is in milliseconds: 50 ms at 48000 Hz gives 2400 frames. Fractions round up, and
  // the floor is 2.
  plan.frames = static_cast<std::uint64_t>(
      std::max(2.0, std::ceil(rate * static_cast<double>(c.duration) / 1000.0)));
  plan.width = c.width;
  plan.peak = c.peak;
  plan.kind = c.window_shape;
  return plan;
}

SamplePlayerNode build_sample_player_state(const PreparedSample& sample, double engine_rate) {
  // The all-ones key is a NaN bit pattern, so no finite semitone value matches it and the first
  // such lookup replaces the 0 multiplier.
  return SamplePlayerNode{sample.root_frequency, TuningCache{0xFFFFFFFFu, 0.0f},
                          SamplePlayback(sample.levels, engine_rate)};
}

GrainWindowCache granular_window_cache(std::size_t capacity,
                                       std::shared_ptr<const GrainWindowTable> table) {
  // The slot count is a power of two, so memo - 1 has all its lower bits set. Capacities under 4
  // get zero entries and zero slots, and the guard stops 0 - 1 from wrapping.
  const std::uint64_t memo = grain_memo_slots(capacity);
  return GrainWindowCache::create(capacity >= 4 ? capacity : 0, memo, memo == 0 ? 0 : memo - 1,
                                  std::move(table));
}

GranularNode build_granular_state(const PreparedSample& sample, double engine_rate,
                                  std::size_t capacity, std::uint32_t seed,
                                  std::shared_ptr<const GrainWindowTable> table) {
  GrainResources resources;
  // The capacity and the number of idle slots have to match, so both come from the same argument
  // before the resources move into the cloud.
  resources.capacity = capacity;
  resources.slots = idle_grain_states(capacity);
  return GranularNode{sample.root_frequency, TuningCache{0xFFFFFFFFu, 0.0f},
                      GrainCloud(sample.levels, engine_rate, std::move(resources), seed,
                                 granular_window_cache(capacity, std::move(table)))};
}

}  // namespace synth
