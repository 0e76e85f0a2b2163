#pragma once
// The multi-segment function generator: up to 64 segments (duration, target, curvature)
// played from an initial value on a rising gate or trigger, with an optional hold, a loop
// over a range of segments, a release segment, live edits and detection of loops that
// take no time. `MsegEngine` keeps binary32 segments and controls and steps its curve
// with one compensated multiply-add per sample; `MsegEngine64` keeps binary64 values and
// evaluates the curve in double-double arithmetic, rounded once per sample.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace synth {

inline constexpr std::size_t kMaxMsegSegments = 64;

template <typename T>
struct MsegSegmentOf {
  T duration_ms = T(100);  // 0..=60000, 100 when not finite
  T target = T(0);         // -1000000..=1000000, 0 when not finite
  T curvature = T(0);      // -8..=8, 0 when not finite; positive starts slowly
  friend bool operator==(const MsegSegmentOf&, const MsegSegmentOf&) = default;
};

template <typename T>
struct MsegControlsOf {
  T initial_value = T(0);
  T time_scale = T(1);  // multiplier of every duration
  std::uint8_t loop_first = 0;
  std::uint8_t loop_last = 0;        // inclusive
  std::uint8_t release_segment = 0;  // the count completes the function
  std::uint8_t loop_mode = 0;        // 0 off, 1 while the gate is high, 2 always
  bool hold_enabled = false;
  std::uint8_t hold_segment = 0;  // the function holds after this segment
  bool restart_from_initial = true;
  friend bool operator==(const MsegControlsOf&, const MsegControlsOf&) = default;
};

using MsegSegment = MsegSegmentOf<float>;
using MsegSegment64 = MsegSegmentOf<double>;

// A function generator node's segment table from its parameter list: ten settings, then
// duration, target and curvature per segment, each sanitised as the engine keeps it, in
// the table's own precision (binary32 parameters are widened for the binary64 table).
// Exactly `count` entries; a segment whose parameters lie past the list aborts.
// [worker]
std::vector<MsegSegment> segments32(std::span<const float> parameters, std::size_t count);
std::vector<MsegSegment64> segments64(std::span<const float> parameters, std::size_t count);
std::vector<MsegSegment64> segments64(std::span<const double> parameters, std::size_t count);
using MsegControls = MsegControlsOf<float>;
using MsegControls64 = MsegControlsOf<double>;

enum class MsegState : std::uint8_t {
  Idle = 0,
  Running = 1,
  Holding = 2,
  BlockedLoop = 3,
  Complete = 4
};

// The frame's control inputs as bits.
struct MsegFlags {
  static constexpr std::uint32_t kGate = 1u << 0;
  static constexpr std::uint32_t kTrigger = 1u << 8;
  static constexpr std::uint32_t kReset = 1u << 16;
  static constexpr std::uint32_t kHold = 1u << 24;
  std::uint32_t bits = 0;
};

struct MsegFrame {
  double value = 0.0;
  double phase = 0.0;  // fraction of the running segment; 1 holding or complete
  bool in_segment = false;
  std::uint8_t segment = 0;  // zero based, valid with `in_segment`
  bool active = false;
  bool segment_end = false;
  bool cycle = false;
  bool complete = false;
  bool blocked_loop = false;
};

// Curve of the binary32 engine: progress p with its compensation term.
struct MsegKahanCurve {
  double f = 0.0;  // expm1(k / S), 0 for a straight line
  double g = 0.0;  // f / expm1(k), 1 / S for a straight line
  double progress = 0.0;
  double compensation = 0.0;
};

// Curve of the binary64 engine, in double-double arithmetic.
struct MsegCurve {
  double start = 0.0;
  double target = 0.0;
  std::uint64_t steps = 1;  // S
  std::uint64_t n = 0;      // steps taken, saturating
  double curvature = 0.0;
  bool taylor = true;                     // |k| <= 1/256: polynomial in n / S
  std::array<double, 26> coefficients{};  // 13 Taylor terms, hi and lo
  double f_hi = 0.0, f_lo = 0.0;          // expm1(k / S)
  double g_hi = 0.0, g_lo = 0.0;          // expm1(k / S) / expm1(k)
  double p_hi = 0.0, p_lo = 0.0;          // progress
};

template <typename T, typename Curve>
class MsegEngineOf {
 public:
  using Segment = MsegSegmentOf<T>;
  using Controls = MsegControlsOf<T>;

  // An idle engine at the sanitized initial value. The rate is clamped to 8000..=1536000
  // Hz (48000 when not finite); at most 64 of `segments` are kept. [any thread]
  MsegEngineOf(float sample_rate, bool gate_release, std::span<const Segment> segments,
               const Controls& controls) noexcept;

  // [audio thread] Live edits; an unchanged value does nothing.
  void set_controls(const Controls& controls) noexcept;
  // False (and ignored) for an index at or beyond the count. [audio thread]
  bool set_segment(std::size_t index, const Segment& segment) noexcept;
  // One sample. [audio thread]
  MsegFrame tick(MsegFlags flags) noexcept;
  // Copies every value of an engine with the same count; another count aborts.
  void copy_from_checkpoint(const MsegEngineOf& other) noexcept;
  // [audio thread] A note start without gate or trigger cables: the gate counts as
  // already high, the value jumps to the initial one when the controls ask for it, and
  // the first segment begins (with no segments the function is complete at once).
  void restart() noexcept;
  // [audio thread] Idle at the initial value: segment 0, no time elapsed, no edge or
  // release remembered.
  void reset() noexcept;

  MsegState state() const noexcept { return state_; }
  double value() const noexcept { return value_; }
  std::size_t segment_count() const noexcept { return count_; }
  std::uint64_t length() const noexcept { return length_; }
  std::uint64_t elapsed() const noexcept { return elapsed_; }
  const Controls& controls() const noexcept { return controls_; }

 private:
  Controls sanitized(const Controls& controls) const noexcept;
  std::uint64_t segment_length(std::size_t i) const noexcept;
  void plan() noexcept;
  void advance_curve() noexcept;
  void enter(std::size_t i) noexcept;
  void end_segment(std::size_t i, MsegFrame& frame) noexcept;
  void settle(MsegFrame& frame) noexcept;
  void gate_fall() noexcept;
  bool hold_applies() const noexcept;

  double start_ = 0.0;
  double target_ = 0.0;
  Curve curve_{};
  std::array<Segment, kMaxMsegSegments> segments_{};
  std::size_t count_ = 0;
  double sample_rate_ = 48000.0;
  double value_ = 0.0;
  std::uint64_t elapsed_ = 0;
  std::uint64_t length_ = 0;
  Controls controls_{};
  MsegState state_ = MsegState::Idle;
  std::uint8_t index_ = 0;
  bool gate_release_ = false;
  bool gate_was_high_ = false;
  bool trigger_was_high_ = false;
  bool reset_was_high_ = false;
  bool released_ = false;
};

// Binary32 segments and controls, compensated binary64 progress. This is the engine the
// modular runtime calls the function engine.
using MsegEngine = MsegEngineOf<float, MsegKahanCurve>;
// Binary64 segments and controls, double-double curve. Where the exact curve value lies
// halfway between two binary64 numbers, the final rounding takes the neighbour that
// does not pass the target in the direction of motion (toward the start).
using MsegEngine64 = MsegEngineOf<double, MsegCurve>;
// The modular runtime's name for the binary32 engine.
using FunctionEngine = MsegEngine;

}  // namespace synth
