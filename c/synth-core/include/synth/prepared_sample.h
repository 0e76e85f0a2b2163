#pragma once
// A patch's sample, checked once and prepared for band-limited playback at any speed:
// the de-interleaved stereo source plus a chain of halved copies ("levels"), so that a
// fast read takes a copy whose spacing suits its ratio and crossfades towards the next
// coarser one. Preparation runs while a patch is compiled, freely or inside an exactly
// sized reservation; the result is immutable and shared. Reads run on the audio thread:
// no allocation, no lock, never a failure.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/sample_sinc/reader.h"
#include "synth/patch_error.h"

namespace synth {

using SampleBankId = std::uint32_t;

inline constexpr std::uint64_t kMaxSamplePoints = 2097152;
inline constexpr std::size_t kMaxSampleLevels = 21;
inline constexpr std::size_t kMaxSampleBanks = 16;

struct SampleAsset {
  SampleBankId id = 0;
  std::uint32_t source_rate = 48000;  // Hz
  float root_frequency = 440.0f;      // Hz at which the sample sounds unshifted
  bool looped = false;                // positions wrap instead of clamping
  bool balanced_reads = false;        // reads use the balanced kernel set
  std::uint8_t channels = 1;          // 1 or 2
  std::vector<float> points;          // interleaved frames
};

// Rate and point checks; the texts name the id and the first bad point's index.
std::expected<void, PatchError> validate_sample_asset(const SampleAsset& asset);
// At most 16 assets, distinct ids, 2,097,152 points in all, each asset valid; the
// assets sorted by id.
std::expected<std::vector<const SampleAsset*>, PatchError> validate_sample_bank(
    std::span<const SampleAsset> assets);

// The source channels; a mono source holds the same values in both.
struct SampleData {
  std::vector<float> left;
  std::vector<float> right;
  std::uint32_t sample_rate = 0;
  std::optional<dsp::SynthesisReservation> reservation;

  std::size_t frames() const noexcept { return left.size(); }

  // Non-finite values become 0. [worker]
  static std::expected<std::shared_ptr<const SampleData>, PatchError> create(
      std::vector<float> left, std::vector<float> right, std::uint32_t rate);
  // The reservation must hold exactly frames x 8 bytes in 2 allocations.
  static std::expected<std::shared_ptr<const SampleData>, dsp::ResourceError> create_reserved(
      std::vector<float> left, std::vector<float> right, std::uint32_t rate,
      dsp::SynthesisReservation reservation);
};

struct SampleLevel {
  std::vector<float> left;
  std::vector<float> right;
  double scale = 1.0;  // source frames / level frames
};

// The storage plan of one asset, computed before anything is allocated.
struct LevelLayout {
  const SampleAsset* asset = nullptr;
  std::uint64_t frames = 0;
  std::uint64_t source_channel_bytes = 0;
  std::size_t level_count = 0;
  std::array<std::uint64_t, kMaxSampleLevels> level_frames{};
  std::array<std::uint64_t, kMaxSampleLevels> level_channel_bytes{};
  dsp::StorageSize levels;
  dsp::StorageSize source;
  dsp::StorageSize total;

  static std::expected<LevelLayout, dsp::StorageLayoutError> plan(
      const SampleAsset& asset) noexcept;
};

// Why a reserved preparation failed: the asset's text, or a reservation's error (a
// reservation of another size than the plan is Layout(InvalidShape)).
struct SamplePreparationError {
  std::optional<PatchError> patch;
  dsp::ResourceError reservation;
  friend bool operator==(const SamplePreparationError&, const SamplePreparationError&) = default;
};

struct PreparedSample;

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
  friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

struct PreparedLevels {
  std::vector<SampleLevel> levels;  // element k - 1 is level k; the source is level 0
  std::shared_ptr<const SampleData> source;
  const dsp::SincKernels* kernel = nullptr;
  std::optional<dsp::SynthesisReservation> reservation;
  bool looped = false;
  bool balanced_reads = false;

  // [worker] The asset must have passed validate_sample_asset.
  static std::expected<PreparedSample, PatchError> build(const SampleAsset& asset);
  // The reservation must equal the layout's totals; it is consumed either way.
  static std::expected<PreparedSample, SamplePreparationError> build_reserved(
      const LevelLayout& layout, dsp::SynthesisReservation reservation);

  std::size_t top_level() const noexcept { return levels.size(); }
  double scale(std::size_t n) const noexcept { return n == 0 ? 1.0 : levels[n - 1].scale; }

  // [audio thread] One stereo frame at a position in source frames, for a playback
  // ratio (sign ignored). A non-finite position reads at 0, a non-finite ratio as 0.
  StereoFrame read(double position, double ratio) const noexcept;
  // Level n alone (n at most top_level(), else a broken invariant).
  StereoFrame read_level(std::size_t n, double position, double ratio) const noexcept;
  // Lane k as read(positions[k], ratios[k]), one or two kernel batches.
  std::array<StereoFrame, 8> read_lanes8(const std::array<double, 8>& positions,
                                         const std::array<double, 8>& ratios) const noexcept;
  std::array<StereoFrame, 4> read_lanes4(const std::array<double, 4>& positions,
                                         const std::array<double, 4>& ratios) const noexcept;
  // [audio thread] Up to 64 reads at once: out[k] as read(positions[k], ratios[k]). The
  // first reads of all of them go through kernel batches of eight (the rest in batches
  // of four, the last one padded), the reads that need one bandwidth block batched
  // apart from those that need two, and only the reads that blend towards the next
  // level take second reads, batched the same way; every row they need is asked of the
  // cache before the first batch.
  void read_many(std::span<const double> positions, std::span<const double> ratios,
                 std::span<StereoFrame> out) const noexcept;
  // How many kernel batches the lane reads issued since construction (for tests).
  mutable std::uint64_t lane_batches = 0;
};

// The levels of a source; with a layout and a reservation, sized and accounted by them.
std::shared_ptr<const PreparedLevels> build_levels(
    std::shared_ptr<const SampleData> source, bool looped, bool balanced_reads,
    const LevelLayout* layout, std::optional<dsp::SynthesisReservation> reservation);
std::expected<std::shared_ptr<const PreparedLevels>, dsp::ResourceError> build_levels_reserved(
    const LevelLayout& layout, std::shared_ptr<const SampleData> source, bool looped,
    bool balanced_reads, dsp::SynthesisReservation reservation);

struct PreparedSample {
  std::shared_ptr<const PreparedLevels> levels;
  double root_frequency = 440.0;
  SampleBankId id = 0;
};

}  // namespace synth
