#pragma once
// The per-frame adapters of the two sample-playing nodes of the modular graph, which
// turn the node's parameters and inputs into controls and write its outputs, the node
// states they run on, and the compile-time window plan of a granular node. Parameters
// and ports are addressed by their catalog rows (synth/node_kind.h).

#include <cstdint>
#include <memory>
#include <span>

#include "synth/grain_cloud.h"
#include "synth/node_conventions.h"
#include "synth/prepared_sample.h"
#include "synth/sample_playback.h"
#include "synth/tuning_law.h"

namespace synth {

inline constexpr std::size_t kSamplePlayerParameters = 15;
inline constexpr std::size_t kSamplePlayerInputs = 10;
inline constexpr std::size_t kSamplePlayerOutputs = 4;
inline constexpr std::size_t kGranularParameters = 27;
inline constexpr std::size_t kGranularInputs = 12;
inline constexpr std::size_t kGranularOutputs = 5;

struct SamplePlayerNode {
  double root_frequency = 440.0;
  TuningCache tuning{0xFFFFFFFFu, 0.0f};  // no semitone offset seen yet
  SamplePlayback playback;

  // [audio thread] Outputs left, right, position (0..1 over the whole sample) and
  // finished (0 or 1). Shorter slices than the catalogs' are a broken invariant.
  void process_frame(std::span<const float> inputs, std::span<const float> parameters,
                     std::span<float> outputs) noexcept;
};

struct GranularNode {
  double root_frequency = 440.0;
  TuningCache tuning{0xFFFFFFFFu, 0.0f};
  GrainCloud cloud;

  // [audio thread] Outputs left, right, active grains, overflow (1 when a birth was
  // refused this frame) and the scan position.
  void process_frame(std::span<const float> inputs, std::span<const float> parameters,
                     std::span<float> outputs) noexcept;
};

// [audio thread] The settings a granular node hands its cloud, unclamped.
GrainSettings granular_settings(std::span<const float> inputs,
                                std::span<const float> parameters) noexcept;

// The shared window a granular node's grains can take from one table, or none.
struct GrainWindowPlan {
  static constexpr std::uint8_t kNoTable = 4;
  std::uint64_t frames = 2;
  float width = 0.5f;
  float peak = 0.5f;
  std::uint8_t kind = kNoTable;  // the window shape 0..3, or kNoTable

  // [worker] From the 27 authored parameter values. A grain capacity outside
  // 1..=64 (rejected by the node limits before planning) is a broken invariant.
  static GrainWindowPlan for_node(double engine_rate, std::size_t grain_capacity,
                                  std::span<const float> parameters) noexcept;
  friend bool operator==(const GrainWindowPlan&, const GrainWindowPlan&) = default;
};

// The memo slots a cloud of c grains keeps: 0 below 4 grains, else the largest power of
// two at most (40 P - 32 c) / 16 with P the smallest power of two >= 64 c.
std::uint64_t grain_memo_slots(std::size_t grain_capacity) noexcept;

// [worker] The node states of one voice: the player over the whole sample; the
// cloud with `capacity` default slots, the node's seed and the shared window table of
// its plan (none for kind 4).
// A cloud's window cache: n entries from 4 grains on (none below), the memo slots of
// `grain_memo_slots` with their mask, the node's prepared table.
GrainWindowCache granular_window_cache(std::size_t capacity,
                                       std::shared_ptr<const GrainWindowTable> table);
SamplePlayerNode build_sample_player_state(const PreparedSample& sample, double engine_rate);
GranularNode build_granular_state(const PreparedSample& sample, double engine_rate,
                                  std::size_t capacity, std::uint32_t seed,
                                  std::shared_ptr<const GrainWindowTable> table);

}  // namespace synth
