#pragma once
// The granular source of one voice: a fixed set of grain slots over a prepared sample,
// a launch clock that decides when a grain is born, a seeded generator that draws each
// grain's position, length, pitch, direction, pan and gain, and a renderer that reads
// and windows every active grain once per engine sample. Everything is sized when the
// patch is compiled; stepping never allocates.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "synth/prepared_sample.h"

namespace synth {

// Clamps a render rate for the sample engines: 48000 Hz when not finite, else
// 8000..1,536,000 Hz.
double clamp_engine_rate(double rate) noexcept;

// The region a player or a grain reads: frames s .. e - 1 of a sample of n frames, from
// two fractions (clamped to 0..1; a non-finite start counts as 0, a non-finite end as 1).
// Always at least one frame.
struct SampleRegion {
  std::uint64_t s = 0;
  std::uint64_t e = 1;
  static SampleRegion of(float start, float end, std::uint64_t frames) noexcept;
  friend bool operator==(const SampleRegion&, const SampleRegion&) = default;
};

// What the granular node asks of its cloud every frame.
struct GrainSettings {
  float region_start = 0.0f;  // fractions of the sample
  float region_end = 1.0f;
  float scan_position = 0.5f;  // fraction of the sample
  float scan_rate = 0.0f;      // independent scan, cycles of the region per second
  float density = 40.0f;       // grains per second
  float launch_spread = 0.0f;
  float duration = 100.0f;  // ms
  float duration_spread = 0.0f;
  float position_spread = 0.0f;
  float pitch_spread = 0.0f;  // cents
  float reverse_probability = 0.0f;
  float balance = 0.0f;
  float pan_spread = 0.0f;
  float gain_spread = 0.0f;  // dB
  float width = 0.5f;        // Gaussian width or Tukey taper
  float peak = 0.5f;         // window peak position
  std::uint32_t seed = 0;
  std::uint8_t window_shape = 0;  // 0 Hann, 1 triangle, 2 Gaussian, 3 Tukey (above 3: Tukey)
  std::uint8_t boundary = 0;      // 0 clamp, 1 wrap, 2 reflect (above 2: reflect)
  bool restart_on_note = true;
  bool frozen = false;

  // Every value made finite and clamped into its range by the grain controls'
  // sanitizer; the seed, the shape, the boundary and the two flags are copied.
  GrainSettings clamp() const noexcept;
  friend bool operator==(const GrainSettings&, const GrainSettings&) = default;
};

// The window of one grain, as the window cache hands it out at birth.
struct GrainWindow {
  std::uint64_t frames = 2;  // at least 2; ages 0 and frames - 1 are silent
  double width = 0.5;
  double peak = 0.5;
  double edge = 0.1353352832366127;  // exp(-0.5 / width^2), the Gaussian's floor
  float key_width = 0.5f;            // the cache key, as the settings held them
  float key_peak = 0.5f;
  std::uint8_t shape = 0;
  std::uint32_t generation = 0;  // memo stamp; 0 = not memoised
  bool masked_slots = false;     // memo slots are found by masking the age
  bool tabulated = false;        // equal to the cloud's shared window table

  // The window's value at an age in engine samples. [any thread]
  double value(std::uint64_t age) const noexcept;
};

// The values of one fixed window, indexed by age, shared by every cloud of the nodes
// whose window plans are equal. Immutable once built.
struct GrainWindowTable {
  std::uint64_t frames = 2;
  float width = 0.5f;
  float peak = 0.5f;
  std::uint8_t shape = 0;
  std::vector<double> values;  // at most 65536; older ages are computed

  // [worker] The first min(frames, 65536) values of the window.
  static std::shared_ptr<const GrainWindowTable> build(std::uint64_t frames, float width,
                                                       float peak, std::uint8_t shape);
};

struct GrainWindowEntry {
  std::uint64_t frames = 0;
  float width = 0.0f;
  float peak = 0.0f;
  std::uint8_t shape = 0;
  std::uint32_t generation = 0;  // 0 = empty
};

// What a lookup finds for a newborn grain: the memo stamp (0: not memoised), whether
// the memo is crowded enough that its slots are found by masking the age, and whether
// the request is the node's prepared window.
struct GrainWindowLookup {
  std::uint64_t frames = 2;
  GrainWindow window;
  std::uint32_t stamp = 0;
  bool hot = false;
  bool prepared = false;
};

struct GrainMemoSlot {
  std::uint64_t key = 0;  // age + generation x 2^32
  double value = 0.0;
};

// Where a cloud finds window values without computing them: the optional shared
// table, the window entries and the memo slots. All sized at construction.
struct GrainWindowCache {
  std::shared_ptr<const GrainWindowTable> table;
  std::vector<GrainWindowEntry> entries;
  std::vector<GrainMemoSlot> memo;
  std::uint64_t memo_mask = 0;        // the cloud's limit
  std::uint32_t next_generation = 1;  // the stamp clock; 0 once it wrapped: no more entries
  std::size_t cursor = 0;             // the entry the next new key overwrites

  // [worker] Zeroed entries and memo slots, the next stamp 1.
  static GrainWindowCache create(std::size_t entry_count, std::size_t memo_slot_count,
                                 std::uint64_t memo_mask,
                                 std::shared_ptr<const GrainWindowTable> table);

  // [audio thread] The prepared window when length, parameter bits and shape all equal
  // it (entries and clock untouched); else, for a shape other than the triangle and a
  // non-empty entry list, the stamp of the first equal entry, or a new stamp from the
  // clock written at the cursor (ring order). Hot when limit + 1 >= entries x load.
  GrainWindowLookup lookup(const GrainWindow& window, std::uint64_t frames,
                           double load_fraction) noexcept;

  // [audio thread] The window record of a newborn grain: the lookup's stamp as its
  // generation, hot as masked slots, prepared as tabulated. A table, the memo and the
  // computed value give the same bits.
  GrainWindow bind(const GrainWindow& window, std::uint64_t frames,
                   double launch_interval_samples) noexcept;
};

// The value table of a window of `point_count` points, `value_count` entries long: entry
// 0 and every entry from point_count - 1 on are 0; the shapes are those of
// `GrainWindow::value` with the skew as the peak and `floor` as the Gaussian's floor.
std::vector<double> window_values(std::uint64_t value_count, std::uint64_t point_count,
                                  std::uint8_t shape, float width, float skew, double floor);
// exp(-0.5 / width^2) in binary64 from the binary32 width.
double gaussian_floor(float width) noexcept;

// One grain slot.
struct Grain {
  std::uint64_t boundary = 0;  // 0 clamp, 1 wrap, 2 reflect
  double s = 0.0;              // first frame of the region at birth
  double limit = 0.0;          // clamp: e - 1; wrap: e - s; reflect: e - s - 1
  double period = 0.0;         // reflect: 2 x span, else 0
  double position = 0.0;       // read position, source frames
  double travel = 0.0;         // position - s at birth; advanced by reflect
  GrainWindow window;
  std::uint64_t age = 0;     // engine samples since birth
  double rate_factor = 1.0;  // signed pitch ratio, negative when reversed
  double gain = 1.0;
  double left_gain = 1.0;
  double right_gain = 1.0;
  bool active = false;
};

// The slots a compiled granular node provides for one voice: exactly `capacity` of them.
struct GrainResources {
  std::size_t capacity = 1;  // 1..=64
  std::vector<Grain> slots;
};

struct GrainCounters {
  std::uint64_t births = 0;
  std::uint64_t completed = 0;
  std::uint64_t cut = 0;  // silenced by a restart
  std::uint64_t refused = 0;
  std::uint64_t active = 0;
};

struct GrainStep {
  std::uint64_t active = 0;
  double position = 0.0;  // the scan position in force, fraction of the sample
  float left = 0.0f;
  float right = 0.0f;
  bool refused = false;  // a birth was refused this sample
};

struct GrainBirth {
  bool refused = false;
  double next_interval = 1.0;  // in grain periods
};

struct StereoSum {
  float left = 0.0f;
  float right = 0.0f;
};

class GrainCloud {
 public:
  // [worker] The default settings, an empty cloud and the generator at the
  // base seed (1 for 0). Slots other than exactly the capacity (at most 64) are a broken
  // invariant and abort.
  GrainCloud(std::shared_ptr<const PreparedLevels> levels, double engine_rate,
             GrainResources resources, std::uint32_t base_seed, GrainWindowCache cache);

  // [audio thread] One engine sample: edges and restart, births, scan, render.
  GrainStep step(const GrainSettings& settings, double speed, bool gate, bool trigger) noexcept;
  // [audio thread] One birth with the clamped settings in force; always draws seven
  // times.
  GrainBirth birth(const GrainSettings& clamped) noexcept;
  // [audio thread] Reads, windows and moves every active grain at a grain speed in
  // source frames per engine sample.
  StereoSum render(double grain_speed) noexcept;

  // [audio thread, between renders] This cloud becomes a copy of another of the same
  // layout (slot, entry and memo counts); other layouts abort.
  void copy_from(const GrainCloud& other) noexcept;

  // The voice asks for a start on its next step when it begins a note without a gate
  // cable. [audio thread]
  void set_pending_start() noexcept { pending_start_ = true; }
  // [audio thread] Every grain silent, the launch schedule and the scan as built, nothing
  // pending or remembered of the last edges, the generator reseeded from the base seed
  // and the last seed control. The running totals of births and cuts stay.
  void reset() noexcept;

  const GrainCounters& counters() const noexcept { return counters_; }
  const GrainSettings& settings() const noexcept { return settings_; }
  std::span<const Grain> slots() const noexcept { return slots_; }
  std::uint32_t generator_state() const noexcept { return state_; }
  double engine_rate() const noexcept { return engine_rate_; }
  double speed_scale() const noexcept { return speed_scale_; }
  double next_interval() const noexcept { return next_interval_; }
  double current_position() const noexcept { return current_position_; }
  const GrainWindowCache& window_cache() const noexcept { return cache_; }

 private:
  double draw() noexcept;
  void reset_generator() noexcept;
  // No grain sounds and launching starts over: a note's restart and a reset.
  void restart_schedule() noexcept;
  template <bool kTable>
  StereoSum render_with(double grain_speed) noexcept;
  template <bool kTable>
  double window_value(const Grain& grain, bool computed) noexcept;

  GrainWindowCache cache_;
  GrainSettings settings_;
  std::vector<Grain> slots_;
  double engine_rate_ = 48000.0;
  double speed_scale_ = 1.0;
  double launch_sum_ = 0.0;
  double launch_compensation_ = 0.0;
  double next_interval_ = 1.0;
  double scan_phase_ = 0.0;
  double current_position_ = 0.5;
  GrainCounters counters_;
  std::uint32_t base_seed_ = 0;
  std::uint32_t last_seed_ = 0;
  std::uint32_t state_ = 1;
  bool position_valid_ = false;
  bool pending_start_ = false;
  bool previous_gate_ = false;
  bool previous_trigger_ = false;
  std::shared_ptr<const PreparedLevels> levels_;
  std::uint64_t frames_ = 1;
};

}  // namespace synth
