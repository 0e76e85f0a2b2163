#pragma once
// Staged block rendering: an instrument whose nodes can fail while rendering a frame is
// advanced one output frame at a time, with the sounding voices checkpointed into a cold
// twin bank before every frame, so that a failing frame is rolled back and the
// instrument stays in the state of its last good frame. Written over the voice bank and
// its voices, so that any voice with a checked frame can be staged. All storage exists
// before the first block; the frame operations and the loop allocate nothing.
// [audio thread; the instrument's thread only]

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "dsp/memory/resources.h"
#include "dsp/work_totals.h"
#include "synth/checked_frame.h"
#include "synth/instrument.h"
#include "synth/numeric.h"
#include "synth/voice_bank.h"

namespace synth {

inline constexpr std::size_t STAGED_BLOCK_FRAMES = 256;
inline constexpr std::size_t kStagedVoices = 64;

// A voice the staged loop can render: a bank voice with a checked single frame.
template <class V>
concept StagedVoice = BankVoice<V> && requires(V& v, float& x, dsp::PhaseMixtureWorkTotals& t) {
  { v.render_checked_frame(x, x, t) } -> std::same_as<CheckedFrame>;
};

// The node's cause as the instrument contract reports it.
InstrumentRenderCause instrument_cause(const RenderFaultCause& cause) noexcept;

// A frame's or a staged render's result: ok, or the fault; the work merged over its
// frames and, for the loop, the frames it rendered.
struct StagedOutcome {
  std::optional<InstrumentRenderFault> fault;
  dsp::PhaseMixtureWorkTotals work;
  std::uint64_t frames = 0;
  bool ok() const noexcept { return !fault.has_value(); }
};

// The host's transport moves its frames into beats (at the clock's rate) and restarts
// them at 0.
void fold_clock_frames(TransportRecord& clock) noexcept;
// frames + n, folding the old frames into beats (and keeping n) past 128 bits.
void advance_clock_frames(TransportRecord& clock, std::uint64_t n) noexcept;
// The rate a host clock runs at: whole hertz within 8,000..384,000, 48,000 when not finite.
double clamped_clock_rate(float sample_rate) noexcept;

// What the staged operations see of the host that owns the staged storage.
template <StagedVoice Voice>
struct StagedHost {
  VoiceBank<Voice>* bank = nullptr;
  TransportRecord* clock = nullptr;
  bool follows_clock = false;
  float sample_rate = 48000.0f;
};

// What staged storage holds whatever the voice: the committed frames of the current
// block, each voice's output of the last attempted frame, and the block's progress.
struct StagedBlockFrames {
  std::array<float, STAGED_BLOCK_FRAMES> left{};
  std::array<float, STAGED_BLOCK_FRAMES> right{};
  std::array<std::pair<float, float>, kStagedVoices> voice_frame_outputs{};
  std::array<bool, kStagedVoices> voice_frame_flags{};
  TransportRecord block_clock;
  StagedOutcome last_outcome;
  TransportRecord twin_clock;
  std::size_t frames = 0;
  std::size_t count = 0;
  bool pending = false;
  float pending_left = 0.0f;
  float pending_right = 0.0f;
  bool idle_at_start = true;
  bool attempted = false;
  bool record_voice_outputs = false;
};

// The staged storage: the frames and, with the clock it had, the cold twin bank.
template <StagedVoice Voice>
struct StagedBlockState : StagedBlockFrames {
  // Which voices the last checkpoint copied whole (`sounding`), and whether it copied the
  // transports of the silent ones (`copy_windows`).
  ColdFrame<Voice> cold;

  // Storage around a twin bank built like the owner's; the block clock starts at the
  // owner's clock. [worker]
  static std::unique_ptr<StagedBlockState> create(VoiceBank<Voice> twin,
                                                  const TransportRecord& clock) {
    auto s = std::unique_ptr<StagedBlockState>(new StagedBlockState(std::move(twin)));
    s->block_clock = clock;
    s->twin_clock = clock;
    return s;
  }

 private:
  explicit StagedBlockState(VoiceBank<Voice> twin) : cold{std::move(twin), {}, false} {}
};

// Admission of staged storage on a built instrument. Present storage: ok, nothing else.
// With the instrument's pool the staged requirement is reserved first and a refusal is
// returned with nothing created; then the storage is built around the twin bank
// `build_twin()` makes, and the reservation replaces the previous staged credit, which
// goes back to its pool. [builder thread: allocates]
template <StagedVoice Voice, class BuildTwin>
std::expected<void, dsp::ResourceError> try_admit_staged_rendering(
    std::unique_ptr<StagedBlockState<Voice>>& staged,
    std::optional<dsp::SynthesisReservation>& staged_credit, const dsp::ResourcePool* pool,
    dsp::StorageSize requirement, const TransportRecord& clock, BuildTwin&& build_twin) {
  if (staged) return {};
  std::optional<dsp::SynthesisReservation> reservation;
  if (pool != nullptr) {
    auto r = pool->reserve(requirement.bytes, requirement.allocations);
    if (!r) return std::unexpected(r.error());
    reservation = std::move(*r);
  }
  staged = StagedBlockState<Voice>::create(build_twin(), clock);
  staged_credit = std::move(reservation);
  return {};
}

struct FinishedBlock {
  StagedBlockFrames* state = nullptr;
  std::size_t count = 0;
  std::span<const float> left;
  std::span<const float> right;
  bool idle_at_start = true;
};

// The five staged-render operations as an instrument hands them out through the
// contract, whatever voice it plays; they behave as StagedBlockRender's below. The face
// is borrowed from its instrument and lives as long as it.
class StagedRenderer {
 public:
  virtual bool begin_block(const TransportRecord& clock, std::size_t frames) noexcept = 0;
  virtual StagedOutcome attempt_frame() noexcept = 0;
  virtual StagedBlockFrames& commit_frame() noexcept = 0;
  virtual void discard_frame() noexcept = 0;
  virtual FinishedBlock finish_block() noexcept = 0;

 protected:
  ~StagedRenderer() = default;
};

// The five staged-render operations on a host and its staged storage (absent storage is
// "cold staged storage").
template <StagedVoice Voice>
class StagedBlockRender {
 public:
  StagedBlockRender(StagedHost<Voice> host, StagedBlockState<Voice>* state) noexcept
      : host_(host), state_(state) {}

  // True when no voice is sounding.
  bool begin_block(const TransportRecord& clock, std::size_t frames) noexcept {
    const bool idle = !any_sounding();
    StagedBlockState<Voice>& s = staged();
    if (s.attempted || frames > STAGED_BLOCK_FRAMES)
      invariant_failure("assertion failed: !state.attempted && frames <= STAGED_BLOCK_FRAMES");
    s.block_clock = clock;
    s.frames = frames;
    s.count = 0;
    s.idle_at_start = idle;
    s.pending = false;
    s.record_voice_outputs = false;
    return idle;
  }

  StagedOutcome attempt_frame() noexcept {
    StagedBlockState<Voice>& s = staged();
    if (s.attempted || s.count >= s.frames)
      invariant_failure("assertion failed: !state.attempted && state.count < state.frames");
    VoiceBank<Voice>& bank = *host_.bank;
    TransportRecord& clock = *host_.clock;
    const bool copy_transports = host_.follows_clock && !s.idle_at_start;
    s.twin_clock = clock;
    s.cold.copy_windows = copy_transports;
    bank.capture_cold_frame(s.cold);
    s.attempted = true;

    TransportRecord frame_clock = s.block_clock;
    if (frame_clock.playing != 0 && !s.idle_at_start) advance_clock_frames(frame_clock, s.count);
    const double rate = clamped_clock_rate(host_.sample_rate);
    if (!(rate == frame_clock.sample_rate)) {
      fold_clock_frames(frame_clock);
      frame_clock.sample_rate = rate;
    }
    clock = frame_clock;

    StagedOutcome outcome;
    if (s.record_voice_outputs) s.voice_frame_flags.fill(false);
    float sum_left = 0.0f;
    float sum_right = 0.0f;
    if (!s.idle_at_start) {
      if (host_.follows_clock) bank.set_transport(clock);
      for (std::size_t i = 0; i < bank.voice_count(); ++i) {
        float l = 0.0f;
        float r = 0.0f;
        const CheckedFrame f = bank.voice(i).render_checked_frame(l, r, outcome.work);
        if (!f) {
          outcome.fault = InstrumentRenderFault{static_cast<std::uint8_t>(i), f.error().node,
                                                f.error().lane, instrument_cause(f.error().cause)};
          break;
        }
        if (*f) {
          sum_left += l;
          sum_right += r;
        }
        if (s.record_voice_outputs) {
          if (i >= kStagedVoices) invariant_failure("index out of bounds: staged voice outputs");
          s.voice_frame_flags[i] = *f;
          s.voice_frame_outputs[i] = {l, r};
        }
      }
      if (outcome.ok() && clock.playing != 0) advance_clock_frames(clock, 1);
    }
    if (outcome.ok()) {
      if (std::isfinite(sum_left) && std::isfinite(sum_right)) {
        s.pending = true;
        s.pending_left = sum_left;
        s.pending_right = sum_right;
      } else {
        outcome.fault = InstrumentRenderFault{
            std::uint8_t{0}, std::uint32_t{0}, std::uint8_t{0},
            InstrumentRenderCause{InstrumentRenderCause::Kind::NonfiniteSample}};
      }
    }
    return outcome;
  }

  StagedBlockState<Voice>& commit_frame() noexcept {
    StagedBlockState<Voice>& s = staged();
    if (!s.attempted) invariant_failure("assertion failed: state.attempted");
    if (!s.pending) invariant_failure("successful pending frame");
    s.pending = false;
    if (s.count >= STAGED_BLOCK_FRAMES) invariant_failure("index out of bounds: staged frames");
    s.left[s.count] = s.pending_left;
    s.right[s.count] = s.pending_right;
    s.count += 1;
    s.attempted = false;
    return s;
  }

  void discard_frame() noexcept {
    StagedBlockState<Voice>& s = staged();
    if (s.attempted) {
      host_.bank->restore_cold_frame(s.cold);
      *host_.clock = s.twin_clock;
      s.attempted = false;
    }
    s.pending = false;
  }

  FinishedBlock finish_block() noexcept {
    StagedBlockState<Voice>& s = staged();
    if (s.count > STAGED_BLOCK_FRAMES) invariant_failure("range end index out of range for slice");
    return {&s, s.count, std::span<const float>(s.left).first(s.count),
            std::span<const float>(s.right).first(s.count), s.idle_at_start};
  }

 private:
  StagedBlockState<Voice>& staged() noexcept {
    if (state_ == nullptr) invariant_failure("cold staged storage");
    return *state_;
  }
  bool any_sounding() const noexcept {
    for (std::size_t i = 0; i < host_.bank->voice_count(); ++i) {
      if (host_.bank->voice(i).sounding()) return true;
    }
    return false;
  }

  StagedHost<Voice> host_;
  StagedBlockState<Voice>* state_ = nullptr;
};

// The staged render loop: blocks of at most 256 frames, each frame attempted, then
// committed and added into `left` and `right` voice by voice, or discarded on the first
// fault or work overflow, which ends the loop. Without staged storage `plain(n)` renders
// the n frames the ordinary way. The outcome is also kept in the storage's
// `last_outcome`, since the contract's render discards it.
template <StagedVoice Voice, class Plain>
StagedOutcome render_staged(StagedHost<Voice> host, StagedBlockState<Voice>* state,
                            std::span<float> left, std::span<float> right, Plain&& plain) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  if (state == nullptr) {
    plain(n);
    StagedOutcome outcome;
    outcome.frames = n;
    return outcome;
  }
  StagedBlockRender<Voice> render(host, state);
  StagedOutcome outcome;
  std::size_t e = 0;
  while (e < n && outcome.ok()) {
    const TransportRecord snapshot = *host.clock;
    render.begin_block(snapshot, std::min(n - e, STAGED_BLOCK_FRAMES));
    state->record_voice_outputs = true;
    const std::size_t start = e;
    for (std::size_t f = 0; f < state->frames; ++f) {
      const StagedOutcome frame = render.attempt_frame();
      outcome.work.merge(frame.work);
      if (!frame.ok() || outcome.work.saturated) {
        outcome.fault = frame.ok() ? InstrumentRenderFault{std::nullopt, std::nullopt,
                                                           std::nullopt,
                                                           InstrumentRenderCause{
                                                               InstrumentRenderCause::Kind::WorkOverflow}}
                                   : frame.fault;
        render.discard_frame();
        break;
      }
      render.commit_frame();
      for (std::size_t i = 0; i < host.bank->voice_count() && i < kStagedVoices; ++i) {
        if (!state->voice_frame_flags[i]) continue;
        left[e] += state->voice_frame_outputs[i].first;
        right[e] += state->voice_frame_outputs[i].second;
      }
      e += 1;
    }
    *host.clock = snapshot;
    if (host.clock->playing != 0) advance_clock_frames(*host.clock, e - start);
  }
  outcome.frames = e;
  state->last_outcome = outcome;
  return outcome;
}

}  // namespace synth
