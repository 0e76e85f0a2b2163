#pragma once
// The last 6 s of the plug-in's input as 100 ms blocks (loudness energy, stereo
// sums, peak, 48-band spectrum and, with capture on, the raw frames), from which
// the editor builds a live mix report and a captured passage to render.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>

#include "fx/loudness/k_weighting.h"
#include "nattle/model/scope_frame.h"
#include "nattle/service/report/mix_report.h"
#include "nattle/service/spectrum/spectrum_analysis.h"
#include "nattle/service/tracks/passages.h"

namespace nattle {

using StereoBands = std::array<BandPower, kSpectrumBands>;

inline constexpr std::size_t kLiveBlocks = 60;
// Fewer active blocks than this give no report (2.8 s of audio).
inline constexpr std::size_t kLiveActiveBlocks = 28;
// More consecutive silent blocks than this at the end give no report (1.1 s).
inline constexpr std::uint32_t kLiveSilentRun = 11;

// One 100 ms block.
struct LiveBlock {
  std::shared_ptr<FrameBlock> capture;  // raw input frames when capture is on, else null
  double energy = 0.0;                  // sum of kL^2 + kR^2 (K-weighted)
  double sum_ll = 0.0, sum_rr = 0.0, sum_lr = 0.0;
  StereoBands bands{};  // time-weighted average of the band records given
  std::uint32_t frames = 0;
  float peak = 0.0f;  // largest absolute sample of either channel

  // energy > frames x 1.2e-6; otherwise the block counts as silent.
  bool active() const noexcept { return energy > static_cast<double>(frames) * 1.2e-6; }
};

class LiveHistory {
 public:
  // `rate` in Hz; a block holds max(1, rate / 10) frames. [ui thread]
  explicit LiveHistory(std::uint32_t rate);

  // Enters the input pair of `frames`; `bands` (the audio side's analysis of this
  // audio) is spread over them. With `capture` the raw frames are kept. [ui thread]
  void push(std::span<const ScopeFrame> frames, const StereoBands& bands, bool capture);

  std::uint32_t rate() const noexcept { return rate_; }
  std::uint32_t block_frames() const noexcept { return block_frames_; }
  // Completed blocks, oldest first.
  const std::deque<LiveBlock>& blocks() const noexcept { return ring_; }
  const LiveBlock& current() const noexcept { return current_; }
  // Consecutive completed silent blocks at the end (saturating).
  std::uint32_t silent_run() const noexcept { return silent_run_; }
  std::size_t active_blocks() const noexcept;

 private:
  void complete_block();

  std::deque<LiveBlock> ring_;
  LiveBlock current_;
  fx::loudness::KWeightingPair filters_;
  std::uint32_t rate_;
  std::uint32_t block_frames_;
  std::uint32_t silent_run_ = 0;
};

// The mix report of the active blocks; none with fewer than 28 active blocks or more
// than 11 silent blocks at the end. [ui thread]
std::optional<MixReport> live_report(const LiveHistory& history);

// The captured stretch from the oldest to the newest active block, silent blocks
// between them included; none on the report's conditions or when a block in it holds
// no capture of exactly rate / 10 frames. The blocks are shared, never changed
// afterwards. [ui thread]
std::optional<PassageSource> live_capture_source(const LiveHistory& history);

}  // namespace nattle
