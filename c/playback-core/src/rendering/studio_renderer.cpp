#include "playback/studio_renderer.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"

namespace playback {

namespace {

float gain_value(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 4.0f) : 1.0f; }

// A stage record that leaves the track untouched until the user engages it.
ChannelStageSettings neutral_stage() {
  ChannelStageSettings s;
  s.stage_mode = StageMode::Bypassed;
  return s;
}

double smoothstep(double x) { return x * x * (3.0 - 2.0 * x); }

}  // namespace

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
    r->stages_.push_back(stage ? std::optional<ChannelStage>(std::move(*stage)) : std::nullopt);
    auto slot = std::make_shared<channel::CommandSlot<ChannelStageSettings>>(8);
    r->stage_senders_.emplace_back(slot);
    controls.stages.push_back(std::move(slot));
  }
  r->gates_.resize(r->tracks_.size());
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

std::unique_ptr<fx::DynamicsStage> StudioRenderer::detach_master_processor() noexcept {
  return std::move(master_processor_);
}

void StudioRenderer::attach_live_track(std::unique_ptr<LiveTrack> live) noexcept {
  live_ = std::move(live);
}

void StudioRenderer::swap_silence_ranges(
    std::size_t track, std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) noexcept {
  if (track < gates_.size()) gates_[track].swap_ranges(ranges);
}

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

void StudioRenderer::loop_wrap() noexcept {
  if (!loop_usable()) return;
  const double e_loop = loop_end();
  if (position_ < e_loop) return;
  const double span = e_loop - static_cast<double>(mix_.loop->start);
  double r = std::fmod(position_ - e_loop, span);
  if (r < 0.0) r += span;
  position_ = static_cast<double>(mix_.loop->start) + r;
}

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

StudioRenderer::FrameStep StudioRenderer::transport_step() noexcept {
  loop_wrap();
  if (!skip_exit()) return FrameStep::Silent;
  const double end = end_frame();
  if (position_ >= end) {
    if (mix_.end_behavior.kind == EndBehavior::Kind::Repeat && length_ > 0) {
      const double len = static_cast<double>(length_);
      double p = std::fmod(position_, len);
      if (p < 0.0) p += len;
      position_ = p;
      if (!skip_exit()) return FrameStep::Silent;
      if (position_ >= end) return FrameStep::Silent;
    } else {
      position_ = std::min(position_, end);
      ended_ = true;
      mix_.playing = false;
      return FrameStep::Silent;
    }
  }
  if (live_data_missing()) return FrameStep::WaitForData;
  return FrameStep::Play;
}

double StudioRenderer::read_position() const noexcept {
  const double end = end_frame();
  double p = std::min(position_, end >= 1.0 ? end - 1.0 : 0.0);
  if (loop_usable()) p = std::min(p, loop_end() - 1.0);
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

StereoFrame StudioRenderer::mix_tracks(double p) noexcept {
  StereoFrame mix{};
  const std::size_t count = std::min(tracks_.size(), mix_.gains.size());
  for (std::size_t j = 0; j < count; ++j) {
    const float g = mix_.gains[j].step();
    const GateAnswer gate = j < gates_.size() ? gates_[j].check(p) : GateAnswer{};
    StereoFrame s = gate.gated ? StereoFrame{} : read_track_frame(tracks_[j], p);
    if (live_ && live_->slot() == j && live_->crossfading()) {
      const StereoFrame old = gate.gated ? StereoFrame{} : read_track_frame(*live_->old_source(), p);
      s = live_->crossfade(s, old);
    }
    if (j < stages_.size() && stages_[j]) {
      if (gate.reset_stage) stages_[j]->reset();
      s = stages_[j]->process(s);
    }
    if (!gate.gated) {
      mix.left += g * s.left;
      mix.right += g * s.right;
    }
  }
  return mix;
}

double StudioRenderer::edge_fade_gain() const noexcept {
  const double f = mix_.fade_frames;
  const double speed = mix_.speed;
  if (loop_usable()) {
    const double start = static_cast<double>(mix_.loop->start);
    const double e_loop = loop_end();
    if (!(f > 0.0) || position_ < start || position_ >= e_loop) return 1.0;
    const double half = (e_loop - start) / speed * 0.5;
    const double fp = f <= half ? f : half;
    if (!(fp > 0.0)) return 1.0;
    const double a = std::clamp((position_ - start) / speed / fp, 0.0, 1.0);
    const double b = std::clamp(std::max((e_loop - position_) / speed - 1.0, 0.0) / fp, 0.0, 1.0);
    const double sa = smoothstep(a), sb = smoothstep(b);
    return std::isnan(sa) ? sb : std::min(sa, sb);
  }
  if (mix_.end_behavior.kind == EndBehavior::Kind::StopAt) {
    const double e = static_cast<double>(std::min(length_, mix_.end_behavior.frame));
    const double fp = std::min(f, e / speed * 0.5);
    if (!(fp > 0.0)) return 1.0;
    const double b = std::clamp(std::max((e - position_) / speed - 1.0, 0.0) / fp, 0.0, 1.0);
    return smoothstep(b);
  }
  return 1.0;
}

void StudioRenderer::plain_road(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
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
      std::fill(left.begin() + static_cast<std::ptrdiff_t>(i), left.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      std::fill(right.begin() + static_cast<std::ptrdiff_t>(i), right.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      return;
    }
    const double p = read_position();
    const StereoFrame mixed = mix_tracks(p);
    const float m = mix_.master_gain.step();
    const float e = static_cast<float>(edge_fade_gain());
    float yl = mixed.left * m, yr = mixed.right * m;
    if (!std::isfinite(yl)) yl = 0.0f;
    if (!std::isfinite(yr)) yr = 0.0f;
    if (master_processor_) {
      master_processor_->process(yl, yr);
    } else {
      yl = std::clamp(yl, -1.0f, 1.0f);
      yr = std::clamp(yr, -1.0f, 1.0f);
    }
    left[i] = e * yl;
    right[i] = e * yr;
    position_ += mix_.speed;
  }
}

void StudioRenderer::reset_dynamics() noexcept {
  if (master_processor_) master_processor_->reset_state();
  for (auto& stage : stages_)
    if (stage) stage->reset();
}

void StudioRenderer::render_studio_block(std::span<float> left, std::span<float> right) noexcept {
  snapshot_sender_->intake([this](const MixSnapshot& s) { apply_mix_snapshot(mix_, s); });
  master_sender_->intake([this](const fx::DynamicsStageSettings& s) {
    if (master_processor_) master_processor_->update(s);
  });
  for (std::size_t i = 0; i < std::min(stages_.size(), stage_senders_.size()); ++i)
    stage_senders_[i].intake([&](const ChannelStageSettings& s) {
      if (stages_[i]) (void)stages_[i]->apply(s);
    });

  if (live_ && live_->poll(tracks_, mix_.playing && !ended_)) compute_length();

  if (const auto seek = playhead_->take_seek()) {
    position_ = length_ == 0 ? 0.0 : static_cast<double>(std::min(*seek, length_ - 1));
    if (mix_.end_behavior.kind == EndBehavior::Kind::StopRewind) ended_ = false;
    reset_dynamics();
  }
  if (ended_ && mix_.playing && mix_.end_behavior.kind == EndBehavior::Kind::StopRewind) {
    position_ = 0.0;
    ended_ = false;
  }
  if (mix_.playing && !ended_) {
    loop_wrap();
    skip_exit();
  }
  if (live_ && live_->slot() < tracks_.size())
    if (auto* paged = std::get_if<PagedSource>(&tracks_[live_->slot()]); paged && paged->pages)
      paged->pages->refresh(position_);

  const bool ready = !ended_ && mix_.playing && !live_data_missing();
  const auto instant = std::exchange(block_time_, std::nullopt);
  playhead_->publish_block_start(position_, instant, ready);

  plain_road(left, right);

  if (mix_.playing && !ended_) skip_exit();
  const std::uint64_t frame = std::min(length_, base::saturating_cast<std::uint64_t>(position_));
  playhead_->publish_block_end(frame, mix_.playing && !ended_, ended_);
}

}  // namespace playback
