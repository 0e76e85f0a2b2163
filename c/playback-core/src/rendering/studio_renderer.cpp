/*
 * Mixes tracks into stereo blocks while one fractional playhead, position_, moves through them.
 * render_studio_block first takes in new settings, sources and seeks, then renders through
 * studio_road when a Studio is attached or plain_road when not, and last publishes the position
 * reached. Both roads ask transport_step before a frame whether to play, stay silent or wait for
 * data; a played frame is read at read_position and then advances position_ by the speed. Seeks
 * and source swaps therefore take effect only between blocks.
 */
#include "playback/studio_renderer.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace playback {

namespace {

// A gain that is not finite becomes unity; others are held to 0..4, so -1 gives 0 and 9 gives 4.
float gain_value(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 1.0f;
}

// A stage record that leaves the track untouched until the user engages it.
ChannelStageSettings neutral_stage() {
  ChannelStageSettings s;
  s.stage_mode = StageMode::Bypassed;
  return s;
}

// The slope is zero at both ends, so a fade starts and stops without a kink. It needs x in 0..1,
// which the callers clamp; 0.25 gives 0.0625 * 2.5 = 0.156.
double smoothstep(double x) {
  return x * x * (3.0 - 2.0 * x);
}

constexpr double kDataWaitFadeSeconds = 0.002;

}  // namespace

// Ramp back up after a wait, one step per played frame. With frames = 3 the gains are 1/4, 2/4,
// 3/4 and from then on 1.
float StudioRenderer::DataWaitFade::next_gain() noexcept {
  if (resume_left == 0) return 1.0f;
  const float g = static_cast<float>(frames - resume_left + 1) / static_cast<float>(frames + 1);
  --resume_left;
  return g;
}

// Fades frames that are already written, since a wait is only noticed once it begins. back counts
// backwards from the current frame, so with three frames to scale the newest gets 1/4 and the
// oldest 3/4. Nothing is scaled when played is 0, but the ramp back is armed all the same.
template <class Scale>
void StudioRenderer::DataWaitFade::fade_out(std::size_t played, Scale&& scale) noexcept {
  const std::size_t m = std::min<std::size_t>(played, frames);
  for (std::size_t back = 1; back <= m; ++back)
    scale(back, static_cast<float>(back) / static_cast<float>(m + 1));
  // A full counter also marks the wait as already faded; the callers test it so that a long wait
  // fades only once.
  resume_left = frames;
}

// Builds the renderer together with the control handles that share its slots and playhead. The
// start frame is held to the last frame of the longest track, so the tracks must be moved in and
// measured before position_ is set.
StudioRenderer::Built StudioRenderer::create(std::uint32_t rate, std::vector<TrackSource> tracks,
                                             const MixSnapshot& snapshot, std::uint64_t start) {
  std::unique_ptr<StudioRenderer> r(new StudioRenderer());
  r->tracks_ = std::move(tracks);
  r->compute_length();
  r->position_ = r->length_ == 0 ? 0.0 : static_cast<double>(std::min(start, r->length_ - 1));
  const float fr = static_cast<float>(std::max<std::uint32_t>(rate, 1));
  r->rate_hz_ = rate;
  r->mix_.rate = fr;
  r->mix_.gains = build_gain_smoothers(snapshot.gains, 0, r->tracks_.size(), fr);
  // Without tracks a throwaway smoother is built just for its coefficient, so the master gain has
  // a usable one in either case.
  const float k = r->mix_.gains.empty() ? build_gain_smoothers({}, 0, 1, fr)[0].coefficient
                                        : r->mix_.gains[0].coefficient;
  const float master = gain_value(snapshot.master_volume);
  r->mix_.master_gain = GainSmoother{master, master, k};
  r->mix_.speed = clamp_speed(snapshot.speed);
  r->mix_.fade_frames = fade_frames_for(snapshot.fade_seconds, fr);
  r->mix_.loop = snapshot.loop;
  r->mix_.skip = snapshot.skip;
  r->mix_.end_behavior = snapshot.end_behavior;
  r->mix_.playing = snapshot.playing;
  r->mix_.jump_gains = false;
  r->data_wait_.frames =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(kDataWaitFadeSeconds * fr)));

  RendererControls controls;
  controls.rate = rate;
  controls.snapshot = std::make_shared<channel::CommandSlot<MixSnapshot>>(8);
  controls.master = std::make_shared<channel::CommandSlot<fx::DynamicsStageSettings>>(8);
  r->snapshot_sender_.emplace(controls.snapshot);
  r->master_sender_.emplace(controls.master);
  const std::size_t staged = std::min(r->tracks_.size(), kMaxStagedTracks);
  r->stages_.reserve(staged);
  r->stage_senders_.reserve(staged);
  for (std::size_t i = 0; i < staged; ++i) {
    auto stage = ChannelStage::build(fr, neutral_stage());
    // A stage that fails to build leaves an empty entry, and its slot is still made. Index i thus
    // means the same track in stages_, stage_senders_ and controls.stages.
    r->stages_.push_back(stage ? std::optional<ChannelStage>(std::move(*stage)) : std::nullopt);
    auto slot = std::make_shared<channel::CommandSlot<ChannelStageSettings>>(8);
    r->stage_senders_.emplace_back(slot);
    controls.stages.push_back(std::move(slot));
  }
  r->gates_.resize(r->tracks_.size());
  r->track_peaks_.assign(r->tracks_.size(), 0.0f);
  const auto start_frame = static_cast<std::uint64_t>(r->position_);
  r->playhead_ = std::make_shared<SharedPlayhead>(start_frame, snapshot.playing);
  controls.playhead = r->playhead_;
  return Built{std::move(r), std::move(controls), start_frame};
}

void StudioRenderer::compute_length() noexcept {
  length_ = 0;
  for (const auto& t : tracks_) length_ = std::max(length_, track_length(t));
}

void StudioRenderer::attach_master_processor(std::unique_ptr<fx::DynamicsStage> p) noexcept {
  master_processor_ = std::move(p);
}

// Leaves the member null, after which plain_road limits its output with a simple clamp instead.
std::unique_ptr<fx::DynamicsStage> StudioRenderer::detach_master_processor() noexcept {
  return std::move(master_processor_);
}

void StudioRenderer::attach_live_track(std::unique_ptr<LiveTrack> live) noexcept {
  live_ = std::move(live);
}

void StudioRenderer::attach_studio(std::unique_ptr<Studio> studio) noexcept {
  studio_ = std::move(studio);
}

// With studio_ null the next block goes through plain_road.
std::unique_ptr<Studio> StudioRenderer::detach_studio() noexcept {
  return std::move(studio_);
}

// Renders one chunk starting at `first`, which must be below the span length, and returns how many
// frames it covered. The loop only fills the scratch channels and the frame records; track gains,
// the master processor and the output are left to process_studio_chunk. Frames that do not play
// keep the zeroed scratch and default record set up here.
std::size_t StudioRenderer::studio_chunk(Studio& studio, std::span<float> left,
                                         std::span<float> right, std::size_t first) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t c = std::min(kStudioChunkFrames, n - first);
  const std::size_t tracks = studio.track_count();
  for (std::size_t j = 0; j < tracks; ++j) {
    std::fill_n(studio.scratch_left[j].begin(), c, 0.0f);
    std::fill_n(studio.scratch_right[j].begin(), c, 0.0f);
  }
  std::fill_n(studio.frames.begin(), c, StudioFrame{});
  const double chunk_start = position_;
  bool any_valid = false;
  double last_p = 0.0;
  for (std::size_t h = 0; h < c; ++h) {
    // Stopping midway does not shorten the chunk; the remaining frames pass through as silent,
    // invalid records so that delayed audio can still move along.
    if (ended_ || !mix_.playing) continue;
    const FrameStep step = transport_step();
    if (step == FrameStep::WaitForData && data_wait_.resume_left < data_wait_.frames)
      data_wait_.fade_out(h, [&](std::size_t back, float g) {
        for (std::size_t j = 0; j < tracks; ++j) {
          studio.scratch_left[j][h - back] *= g;
          studio.scratch_right[j][h - back] *= g;
        }
      });
    if (step != FrameStep::Play) continue;
    const double p = read_position();
    // A jump (loop wrap, skip, end) always opens a new chunk.
    if (any_valid && std::fabs(p - last_p) > 2.0 * std::fabs(mix_.speed) + 1.0) {
      // At speed 1 a move of more than 3 frames counts as a jump. The split happens before the
      // resume ramp, the master gain and position_ advance, so the next chunk renders this same
      // frame in full.
      c = h;
      break;
    }
    const float resume = data_wait_.next_gain();
    for_each_track_frame(p, [&](std::size_t j, StereoFrame s, bool gated) {
      if (gated || j >= tracks) return;
      studio.scratch_left[j][h] = resume * s.left;
      studio.scratch_right[j][h] = resume * s.right;
    });
    // The edge fade reads position_, so it has to be taken before the advance on the next line.
    const float e = static_cast<float>(edge_fade_gain());
    position_ += mix_.speed;
    const float m = mix_.master_gain.step();
    // The record carries both the position read and the one after it, plus the two gains, because
    // alignment may delay the audio and these values must travel with it.
    studio.frames[h] = StudioFrame{1, p, position_, e, m};
    any_valid = true;
    last_p = p;
  }
  if (c == 0) c = 1;  // cannot happen (the first frame never splits), but a chunk always advances
  follow_content_speed(studio, mix_.speed);
  const InsertTransport transport{chunk_start, mix_.speed, rate_hz_,
                                  static_cast<std::uint8_t>(any_valid ? 1 : 0)};
  const StudioGains gains{std::span<GainSmoother>(mix_.gains), &mix_.master_gain,
                          master_processor_.get()};
  process_studio_chunk(studio, transport, c, ended_, gains, left.subspan(first, c),
                       right.subspan(first, c));
  return c;
}

// Splits the block into chunks; studio_ must be set on entry, and it is null while a chunk runs.
void StudioRenderer::studio_road(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t a = 0;
  while (a < n) {
    // Detached while the chunk runs, so nothing can observe it half-processed.
    std::unique_ptr<Studio> studio = std::move(studio_);
    a += studio_chunk(*studio, left, right, a);
    studio_ = std::move(studio);
  }
}

// Swaps the new tracks in and leaves the old ones in the set, so nothing is freed here. A set with
// a different track count is refused because gates, gains and stages are indexed by track. studio_
// must be attached.
void StudioRenderer::install_source_set(SourceSet& set) noexcept {
  if (set.tracks.size() != tracks_.size()) return;  // handed back untouched
  tracks_.swap(set.tracks);
  compute_length();
  for (std::size_t i = 0; i < std::min(set.silence_ranges.size(), gates_.size()); ++i)
    gates_[i].swap_ranges(set.silence_ranges[i]);
  if (set.reposition) {
    position_ =
        length_ == 0 ? 0.0 : static_cast<double>(std::min(set.requested_frame, length_ - 1));
    ended_ = false;
  } else if (length_ > 0 && position_ >= static_cast<double>(length_)) {
    // A shorter set may leave the playhead past its end; without a requested position it moves to
    // the last frame, so 900 becomes 499 when the new length is 500.
    position_ = static_cast<double>(length_ - 1);
  }
  if (set.reset) {
    reset_studio(*studio_);
    for (auto& stage : stages_)
      if (stage) stage->reset();
  }
  if (mix_.playing && !ended_) studio_->fade_in.restart();
}

// Prefers the position of what is coming out after the delays: first the master tap's, then the
// aligned one, and position_ only when neither has an answer.
double StudioRenderer::reported_position() const noexcept {
  if (studio_) {
    if (studio_->master_tap)
      if (auto p = studio_->master_tap->reported_position()) return *p;
    if (auto p = studio_->reported_position()) return *p;
  }
  return position_;
}

// True while delayed audio is still to come out after the transport has ended.
bool StudioRenderer::studio_tail_pending() const noexcept {
  return studio_ && (studio_->alignment_tail() > 0 ||
                     (studio_->master_tap && studio_->master_tap->countdown > 0));
}

void StudioRenderer::swap_silence_ranges(
    std::size_t track, std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) noexcept {
  if (track < gates_.size()) gates_[track].swap_ranges(ranges);
}

// A loop that is empty, reversed or starts beyond the tracks is ignored. One that merely ends too
// late is kept, and loop_end cuts it to the length.
bool StudioRenderer::loop_usable() const noexcept {
  return mix_.loop && mix_.loop->start < mix_.loop->end && mix_.loop->start < length_;
}

double StudioRenderer::loop_end() const noexcept {
  return static_cast<double>(std::min(length_, mix_.loop ? mix_.loop->end : 0));
}

bool StudioRenderer::skip_active() const noexcept {
  return mix_.skip && mix_.skip->start < std::min(length_, mix_.skip->end);
}

double StudioRenderer::end_frame() const noexcept {
  if (mix_.end_behavior.kind == EndBehavior::Kind::StopAt)
    return static_cast<double>(std::min(length_, mix_.end_behavior.frame));
  return static_cast<double>(length_);
}

// Keeps the overshoot so the loop period stays exact at fractional speeds: with a loop of
// 100..200, position 205.5 becomes 105.5. The remainder also covers an overshoot longer than the
// loop itself.
void StudioRenderer::loop_wrap() noexcept {
  if (!loop_usable()) return;
  const double e_loop = loop_end();
  if (position_ < e_loop) return;
  const double span = e_loop - static_cast<double>(mix_.loop->start);
  double r = std::fmod(position_ - e_loop, span);
  if (r < 0.0) r += span;
  position_ = static_cast<double>(mix_.loop->start) + r;
}

// Moves a position inside the skip range to its end, or to the loop start when the skip reaches
// the loop end. Returns false only when no way out exists: with skip 50..80 and loop 60..80 the
// position lands on 60, still inside, and the caller must output silence.
bool StudioRenderer::skip_exit() noexcept {
  if (!skip_active()) return true;
  const double start = static_cast<double>(mix_.skip->start);
  const double e_skip = static_cast<double>(std::min(length_, mix_.skip->end));
  if (position_ < start || position_ >= e_skip) return true;
  if (loop_usable() && static_cast<double>(mix_.skip->end) >= loop_end()) {
    position_ = static_cast<double>(mix_.loop->start);
    return position_ < start;  // a loop start inside the skip would never leave it
  }
  position_ = e_skip;
  return true;
}

// Settles position_ for the coming frame and says what to do with it. The loop wraps first, then
// the skip is left, and only then is the end tested, since both moves can change whether the end
// was reached. Calling it again without advancing is harmless, which the chunk split in
// studio_chunk relies on.
StudioRenderer::FrameStep StudioRenderer::transport_step() noexcept {
  loop_wrap();
  if (!skip_exit()) return FrameStep::Silent;
  const double end = end_frame();
  if (position_ >= end) {
    if (mix_.end_behavior.kind == EndBehavior::Kind::Repeat && length_ > 0) {
      const double len = static_cast<double>(length_);
      // Repeat keeps the overshoot as well: at length 1000, position 1000.5 becomes 0.5.
      double p = std::fmod(position_, len);
      if (p < 0.0) p += len;
      position_ = p;
      if (!skip_exit()) return FrameStep::Silent;
      // A skip running to the end of the tracks can put the position back on the end. This frame
      // stays silent, and the next call wraps it to 0.
      if (position_ >= end) return FrameStep::Silent;
    } else {
      // Ending also clears playing, so only a later snapshot can set it again.
      position_ = std::min(position_, end);
      ended_ = true;
      mix_.playing = false;
      return FrameStep::Silent;
    }
  }
  // Tested last, so the lookup uses the position after all wraps and skips.
  if (live_data_missing()) return FrameStep::WaitForData;
  return FrameStep::Play;
}

// Holds the read position to the last whole frame before a boundary, so a fractional position does
// not reach across it. With a loop end of 100, position 99.5 reads frame 99.0, while position_
// itself keeps its fraction for the next wrap.
double StudioRenderer::read_position() const noexcept {
  const double end = end_frame();
  double p = std::min(position_, end >= 1.0 ? end - 1.0 : 0.0);
  if (loop_usable()) p = std::min(p, loop_end() - 1.0);
  // Applies only ahead of the skip; once past it, this cap would pull the read position backwards.
  if (skip_active() && position_ < static_cast<double>(mix_.skip->start))
    p = std::min(p, static_cast<double>(mix_.skip->start) - 1.0);
  return p;
}

bool StudioRenderer::live_data_missing() const noexcept {
  if (!live_ || live_->slot() >= tracks_.size()) return false;
  const auto* paged = std::get_if<PagedSource>(&tracks_[live_->slot()]);
  if (!paged || !paged->pages || paged->length == 0) return false;
  const std::uint64_t h = base::saturating_floor<std::uint64_t>(position_);
  if (!paged->pages->lookup_frame(std::min(h, paged->length - 1))) return true;
  if (position_ != std::floor(position_) &&
      !paged->pages->lookup_frame(std::min(h + 1, paged->length - 1)))
    return true;
  return false;
}

// Produces one frame per track in the order gate, read, crossfade, stage, sink. A gated track
// skips the read but still feeds silence through its stage and reaches the sink, so stage state
// and gain ramps keep moving in time.
template <class Sink>
void StudioRenderer::for_each_track_frame(double p, Sink&& sink) noexcept {
  // Sinks index mix_.gains by track, so tracks without a gain smoother are left out.
  const std::size_t count = std::min(tracks_.size(), mix_.gains.size());
  for (std::size_t j = 0; j < count; ++j) {
    const GateAnswer gate = j < gates_.size() ? gates_[j].check(p) : GateAnswer{};
    StereoFrame s = gate.gated ? StereoFrame{} : read_track_frame(tracks_[j], p);
    if (live_ && live_->slot() == j && live_->crossfading()) {
      const StereoFrame old =
          gate.gated ? StereoFrame{} : read_track_frame(*live_->old_source(), p);
      s = live_->crossfade(s, old);
    }
    if (j < stages_.size() && stages_[j]) {
      if (gate.reset_stage) stages_[j]->reset();
      s = stages_[j]->process(s);
    }
    sink(j, s, gate.gated);
  }
}

// Gain that hides the click at a loop seam or a stop point; elsewhere it is 1. Distances are
// divided by speed, so the fade lasts the same number of output frames at any positive speed.
double StudioRenderer::edge_fade_gain() const noexcept {
  const double f = mix_.fade_frames;
  const double speed = mix_.speed;
  if (loop_usable()) {
    const double start = static_cast<double>(mix_.loop->start);
    const double e_loop = loop_end();
    if (!(f > 0.0) || position_ < start || position_ >= e_loop) return 1.0;
    // Each ramp gets at most half the loop, so they cannot overlap: a fade of 800 frames in a loop
    // of 1000 at speed 1 becomes 500.
    const double half = (e_loop - start) / speed * 0.5;
    const double fp = f <= half ? f : half;
    if (!(fp > 0.0)) return 1.0;
    const double a = std::clamp((position_ - start) / speed / fp, 0.0, 1.0);
    // Taking off one frame makes the last frame before the wrap reach zero: at speed 1 with the
    // end at 1000, position 999 gives (1 - 1) / fp = 0.
    const double b = std::clamp(std::max((e_loop - position_) / speed - 1.0, 0.0) / fp, 0.0, 1.0);
    const double sa = smoothstep(a), sb = smoothstep(b);
    // std::min would hand back a NaN first argument, so that case is picked out beforehand.
    return std::isnan(sa) ? sb : std::min(sa, sb);
  }
  if (mix_.end_behavior.kind == EndBehavior::Kind::StopAt) {
    const double e = static_cast<double>(std::min(length_, mix_.end_behavior.frame));
    // A stop point only fades out. For a stop at 100, a fade of 10 and speed 1, position 94 gives
    // (6 - 1) / 10 = 0.5, and smoothstep keeps it at 0.5.
    const double fp = std::min(f, e / speed * 0.5);
    if (!(fp > 0.0)) return 1.0;
    const double b = std::clamp(std::max((e - position_) / speed - 1.0, 0.0) / fp, 0.0, 1.0);
    return smoothstep(b);
  }
  return 1.0;
}

// Mixes straight into the output when no Studio is attached. Peaks are cleared on entry, so they
// describe this block alone.
void StudioRenderer::plain_road(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  std::fill(track_peaks_.begin(), track_peaks_.end(), 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (ended_ || !mix_.playing) {
      left[i] = right[i] = 0.0f;
      continue;
    }
    const FrameStep step = transport_step();
    if (step == FrameStep::Silent) {
      left[i] = right[i] = 0.0f;
      continue;
    }
    if (step == FrameStep::WaitForData) {
      if (data_wait_.resume_left < data_wait_.frames)  // not already waiting
        data_wait_.fade_out(i, [&](std::size_t back, float g) {
          left[i - back] *= g;
          right[i - back] *= g;
        });
      // The rest of the block goes silent and position_ stays put, so playback picks up at the
      // same frame once its data is present.
      std::fill(left.begin() + static_cast<std::ptrdiff_t>(i),
                left.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      std::fill(right.begin() + static_cast<std::ptrdiff_t>(i),
                right.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      return;
    }
    const double p = read_position();
    StereoFrame mixed{};
    for_each_track_frame(p, [&](std::size_t j, StereoFrame s, bool gated) {
      // Stepped before the gated test, so a gain ramp does not freeze while a track is gated.
      const float g = mix_.gains[j].step();
      if (gated) return;
      mixed.left += g * s.left;
      mixed.right += g * s.right;
      // A sample that is not a number never becomes the peak.
      if (j < track_peaks_.size())
        track_peaks_[j] = std::max(track_peaks_[j],
                                   std::fabs(g) * std::max(std::fabs(s.left), std::fabs(s.right)));
    });
    const float m = mix_.master_gain.step();
    const float e = static_cast<float>(edge_fade_gain());
    float yl = mixed.left * m, yr = mixed.right * m;
    // Cleared before the master processor, so a NaN or infinity from a track cannot enter its
    // state.
    if (!std::isfinite(yl)) yl = 0.0f;
    if (!std::isfinite(yr)) yr = 0.0f;
    if (master_processor_) {
      master_processor_->process(yl, yr);
    } else {
      yl = std::clamp(yl, -1.0f, 1.0f);
      yr = std::clamp(yr, -1.0f, 1.0f);
    }
    const float resume = data_wait_.next_gain();
    // Both fades come after the processor, which therefore neither reacts to them nor evens them
    // out.
    left[i] = e * yl * resume;
    right[i] = e * yr * resume;
    position_ += mix_.speed;
  }
}

void StudioRenderer::reset_dynamics() noexcept {
  if (master_processor_) master_processor_->reset_state();
  for (auto& stage : stages_)
    if (stage) stage->reset();
}

// Renders one block. Settings come in first, then sources, then the seek, because a seek is
// limited by the length those sources give. The position published at the start must be settled
// before rendering moves it.
void StudioRenderer::render_studio_block(std::span<float> left, std::span<float> right) noexcept {
  snapshot_sender_->intake([this](const MixSnapshot& s) { apply_mix_snapshot(mix_, s); });
  master_sender_->intake([this](const fx::DynamicsStageSettings& s) {
    if (master_processor_) master_processor_->update(s);
  });
  for (std::size_t i = 0; i < std::min(stages_.size(), stage_senders_.size()); ++i)
    stage_senders_[i].intake([&](const ChannelStageSettings& s) {
      if (stages_[i]) (void)stages_[i]->apply(s);
    });

  if (studio_) {
    if (auto lease = poll_studio_intake(*studio_)) install_source_set(lease->value());
  }
  // A poll that reports a change may have replaced the live track's source, so the length is
  // measured again.
  if (live_ && live_->poll(tracks_, mix_.playing && !ended_)) compute_length();

  if (const auto seek = playhead_->take_seek()) {
    position_ = length_ == 0 ? 0.0 : static_cast<double>(std::min(*seek, length_ - 1));
    if (mix_.end_behavior.kind == EndBehavior::Kind::StopRewind) ended_ = false;
    // The sound before and after a seek is unrelated, so envelopes and filter memories from the
    // old place are dropped.
    reset_dynamics();
    if (studio_) reset_studio(*studio_);
  }
  // Playing can only be true here through a new snapshot, since ending cleared it; the restart
  // begins at frame 0.
  if (ended_ && mix_.playing && mix_.end_behavior.kind == EndBehavior::Kind::StopRewind) {
    position_ = 0.0;
    ended_ = false;
  }
  // Done ahead of the page refresh and the publish, so both see the position that will really be
  // read.
  if (mix_.playing && !ended_) {
    loop_wrap();
    skip_exit();
  }
  if (live_ && live_->slot() < tracks_.size())
    if (auto* paged = std::get_if<PagedSource>(&tracks_[live_->slot()]); paged && paged->pages)
      paged->pages->refresh(position_);

  const bool ready = ended_ ? studio_tail_pending() : mix_.playing && !live_data_missing();
  // The block time is used once; a block without a fresh one publishes none.
  const auto instant = std::exchange(block_time_, std::nullopt);
  playhead_->publish_block_start(reported_position(), instant, ready);

  if (studio_)
    studio_road(left, right);
  else
    plain_road(left, right);

  // The advance after the last frame may land inside the skip range; leaving it now keeps that
  // place out of the published end position.
  if (mix_.playing && !ended_) skip_exit();
  const double reported = reported_position();
  // A negative or NaN position fails the comparison and is published as 0.
  const std::uint64_t frame =
      std::min(length_, reported > 0.0 ? base::saturating_cast<std::uint64_t>(reported) : 0);
  if (ended_ && studio_tail_pending())
    playhead_->publish_block_end(frame, true, false);  // keep the control side running for the tail
  else
    playhead_->publish_block_end(frame, mix_.playing && !ended_, ended_);
}

}  // namespace playback
