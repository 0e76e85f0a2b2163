/*
 * Plays a practice session in a plug-in: its files become a playback source, prepare_sources
 * converts that to tracks at one rate, and build puts a renderer around them. Later changes reach
 * the renderer through objects shared with it, namely a mix slot, a playhead and a pitch cell. For
 * each block render has to come before meter, because meter clears the stem peaks unless render
 * has just measured them. Without a renderer the engine still answers: render writes silence and
 * positions read as zero.
 */
#include "tamblin/plugin_playback.h"

#include <algorithm>
#include <cmath>

#include "audio_device/studio_output.h"
#include "audio_device/track_preparation.h"
#include "base/saturate.h"
#include "playback/pitch_cell.h"
#include "playback/shared_playhead.h"
#include "playback/studio_renderer.h"
#include "sync/command_slot.h"
#include "tamblin/practice_session.h"
#include "tamblin/song_loading.h"

namespace tamblin {

namespace {

constexpr std::uint32_t kMinimumRate = 8000;

}  // namespace

std::expected<SessionSources, std::string> load_session_sources(const PracticeSession& session) {
  SessionSources loaded;
  if (session.stemPaths.any_present()) {
    // A stem that went missing or cannot be read gives up the whole set: the
    // song alone still plays the session.
    if (auto stems = load_stem_source(session.stemPaths, StemLoadVariant::Project, {})) {
      loaded.source = std::move(*stems);
      return loaded;
    }
    // Tells the caller that stems were named but could not be loaded. If the song fails as well,
    // only the song's error is returned and this flag is lost.
    loaded.stemsAbandoned = true;
  }
  if (!session.currentAudioPath) return std::unexpected(std::string("Load an audio file first"));
  auto song = load_song_file(*session.currentAudioPath);
  if (!song) return std::unexpected(std::move(song.error()));
  loaded.source = file_source(*session.currentAudioPath, song->decodedAudio);
  loaded.waveform = WaveformOverview{song->waveform, song->overviewLevels};
  return loaded;
}

// All or nothing: one entry without audio, one failed conversion or an empty source gives nullopt.
// Tracks keep the order of the entries, and render later pairs track peak j with stems_[j], so
// skipping an entry here would credit peaks to the wrong stem.
std::optional<PreparedTracks> prepare_sources(const PlaybackSource& source, std::uint32_t rate) {
  PreparedTracks prepared;
  // The constructor applies the same floor, so rate_ equals the rate the tracks were converted to.
  prepared.rate = std::max(rate, kMinimumRate);
  prepared.lengthMs = source.durationMs;
  prepared.stems = track_stems(source);
  prepared.tracks.reserve(source.entries.size());
  for (const SourceEntry& entry : source.entries) {
    if (!entry.audio) return std::nullopt;
    auto track = audio_device::prepare_track_for_rate(audio_device::PlaybackSource{entry.audio},
                                                      prepared.rate);
    if (!track) return std::nullopt;
    prepared.tracks.push_back(std::move(*track));
  }
  if (prepared.tracks.empty()) return std::nullopt;
  return prepared;
}

std::uint64_t host_sync_target_frame(std::int64_t project_time, double speed,
                                     std::optional<LoopFrames> loop) noexcept {
  // The finite test comes first because clamp would let a NaN through and turn an infinity into
  // one of the limits; both count as normal speed instead.
  const double s = std::isfinite(speed) ? std::clamp(speed, kMinSpeedFactor, kMaxSpeedFactor) : 1.0;
  const double time = static_cast<double>(std::max<std::int64_t>(project_time, 0));
  std::uint64_t target = base::saturating_round<std::uint64_t>(time * s);
  if (loop) {
    // An empty or reversed loop counts as one frame long, which avoids a modulo by zero and pins
    // the target to startFrame.
    const std::uint64_t length =
        loop->endFrame > loop->startFrame ? loop->endFrame - loop->startFrame : 1;
    // Wraps the target into the loop. With a target of 48000 and a loop from 10000 to 30000, the
    // length is 20000, the remainder 8000 and the result 18000.
    target = base::saturating_add(loop->startFrame, target % length);
  }
  return target;
}

std::uint64_t host_sync_drift_threshold(std::uint32_t rate) noexcept {
  // A twentieth of a second, so 2400 frames at 48000, but at least 256 frames when the rate is
  // very low.
  return std::max<std::uint64_t>(rate / 20, 256);
}

PluginPlayback::PluginPlayback(std::uint32_t rate) : rate_(std::max(rate, kMinimumRate)) {}

PluginPlayback::~PluginPlayback() = default;

// The order of steps counts: the start frame needs rate_ and length_ms_, the mix needs stems_, and
// the tracks are moved away into the renderer. Memory for gains and mix boxes is reserved here so
// that push_mix can work within it later.
std::unique_ptr<PluginPlayback> PluginPlayback::build(const PracticeSession& session,
                                                      PreparedTracks prepared, bool playing) {
  auto engine = std::make_unique<PluginPlayback>(prepared.rate);
  engine->length_ms_ = prepared.lengthMs;
  engine->playing_ = playing;
  engine->stems_ = std::move(prepared.stems);
  engine->gains_.reserve(engine->stems_.size());

  engine->start_ms_ = session.playback_start_ms(session.playerState.positionMs);
  const std::uint64_t start_frame = playback::seek_frame_for_milliseconds(
      static_cast<double>(engine->start_ms_), engine->rate_, engine->length_ms_);
  const playback::MixSnapshot mix =
      build_mix_command(session, engine->stems_, engine->rate_, playing);
  engine->gains_ = mix.gains;
  engine->master_gain_ = mix.master_volume;

  auto built =
      playback::StudioRenderer::create(engine->rate_, std::move(prepared.tracks), mix, start_frame);
  built.renderer->set_jump_gains(true);
  engine->mix_slot_ = built.controls.snapshot;
  engine->playhead_ = built.controls.playhead;
  engine->pitch_ = std::make_shared<playback::PitchCell>();
  // Stored before the renderer exists, so that its first block already has the session's pitch.
  playback::store_compensated_pitch(*engine->pitch_, session.pitchShift, session.speedFactor);
  engine->renderer_ = std::make_unique<audio_device::PitchedStudioRenderer>(
      std::move(built.renderer), engine->pitch_, engine->rate_);
  for (auto& box : engine->spare_boxes_) {
    box = std::make_unique<playback::MixSnapshot>();
    box->gains.reserve(engine->stems_.size());
  }
  return engine;
}

// Sends the session's current mix to the renderer without building a new box. A box goes from the
// spares to the slot, from there to the renderer, and comes home through the return ring. A mix
// the renderer has not yet taken is handed back by exchange and becomes a spare at once, so just
// the newest one waits.
void PluginPlayback::push_mix(const PracticeSession& session) noexcept {
  // Boxes the renderer has handed back become spares again.
  auto keep = [this](std::unique_ptr<playback::MixSnapshot> box) {
    for (auto& spare : spare_boxes_) {
      if (!spare) {
        spare = std::move(box);
        return;
      }
    }
  };
  while (auto returned = mix_slot_->return_ring().pop()) keep(std::move(*returned));
  std::unique_ptr<playback::MixSnapshot> box;
  for (auto& spare : spare_boxes_) {
    if (spare) {
      box = std::move(spare);
      break;
    }
  }
  // Every box is a spare, waits in the slot or is back in the ring by now (the
  // renderer returns it within the block that takes it), so this never runs dry.
  if (!box) return;
  fill_mix_command(*box, session, stems_, rate_, playing_);
  gains_.assign(box->gains.begin(), box->gains.end());  // within the reserved room
  master_gain_ = box->master_volume;
  if (auto replaced = mix_slot_->exchange(std::move(box))) keep(std::move(replaced));
}

void PluginPlayback::sync(const PracticeSession& session, bool playing) noexcept {
  // Set before push_mix, which reads it, and kept even when there is no renderer.
  playing_ = playing;
  if (!renderer_) return;
  playback::store_compensated_pitch(*pitch_, session.pitchShift, session.speedFactor);
  push_mix(session);
}

void PluginPlayback::seek_ms(std::uint64_t ms) noexcept {
  if (!renderer_) return;
  seek_frame(playback::seek_frame_for_milliseconds(static_cast<double>(ms), rate_, length_ms_));
}

void PluginPlayback::seek_frame(std::uint64_t frame) noexcept {
  // After drop_source there is no playhead, and the request is ignored.
  if (playhead_) playhead_->request_seek(frame);
}

PlaybackPosition PluginPlayback::position() const noexcept {
  if (!renderer_) return {};
  return {playback::playhead_milliseconds(playhead_->position(), rate_, length_ms_),
          playhead_->is_playing()};
}

std::uint64_t PluginPlayback::position_frames() const noexcept {
  return renderer_ ? playhead_->position() : 0;
}

void PluginPlayback::render(std::span<float> left, std::span<float> right) noexcept {
  // Spans of unequal length are filled up to the shorter one; samples beyond that stay as they
  // were.
  const std::size_t n = std::min(left.size(), right.size());
  if (renderer_) {
    renderer_->render_block(left.first(n), right.first(n), std::nullopt);
    // Peaks restart from zero in each block, so a stem without a track reads 0. If two tracks
    // carry the same stem, the louder one counts.
    stem_peaks_.fill(0.0f);
    const std::span<const float> tracks = renderer_->renderer().track_peaks();
    for (std::size_t j = 0; j < std::min(tracks.size(), stems_.size()); ++j) {
      if (!stems_[j]) continue;  // the full mix is no stem
      float& peak = stem_peaks_[stem_index(*stems_[j])];
      peak = std::max(peak, tracks[j]);
    }
    stems_measured_ = true;
  } else {
    std::fill_n(left.begin(), n, 0.0f);
    std::fill_n(right.begin(), n, 0.0f);
  }
}

void PluginPlayback::meter(std::span<const float> left, std::span<const float> right) noexcept {
  const auto peak = [](std::span<const float> samples) {
    float p = 0.0f;
    for (float v : samples) p = std::max(p, std::fabs(v));  // NaN never wins
    return p;
  };
  peaks_ = {peak(left), peak(right)};
  // No render since the last call means the stem peaks are from an earlier block, so they are
  // cleared. The flag is then lowered, and the next render has to raise it again.
  if (!stems_measured_) stem_peaks_.fill(0.0f);
  stems_measured_ = false;
  ++blocks_;
}

// Puts the engine in its silent state; the other methods test renderer_ or playhead_ before using
// what is released here. The rate, the playing flag and the meters are kept, and clear_meters
// resets the latter.
void PluginPlayback::drop_source() {
  renderer_.reset();
  mix_slot_.reset();
  playhead_.reset();
  pitch_.reset();
  for (auto& box : spare_boxes_) box.reset();
  gains_.clear();
  stems_.clear();
  length_ms_ = 0;
}

void PluginPlayback::clear_meters() noexcept {
  blocks_ = 0;
  peaks_ = {};
  stem_peaks_ = {};
  stems_measured_ = false;
}

}  // namespace tamblin
