/*
 * Drives audio playback through one state variable that holds nothing loaded, an active output, or
 * a finished position with its duration. Public calls that depend on the play position first run
 * refresh(), which notices that the playhead has ended and changes the state. Session changes
 * reach the renderer as a pitch value plus a mix snapshot, while seeks go through the shared
 * playhead. Loading tears down the old state, opens a new output stopped, queues the start
 * position and then sends the mix at the device's real rate. The ticker is switched on and off
 * alongside playback.
 */
#include "tamblin/playback_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "playback/pitch_cell.h"
#include "playback/shared_playhead.h"

namespace tamblin {

using audio_device::OutputRequest;
using playback::PlaybackError;

namespace {
constexpr std::uint64_t kMaxSeekFrame = std::numeric_limits<std::uint64_t>::max() - 1;
constexpr std::uint32_t kSnapshotRate = 48000;  // the initial snapshot, before the rate is known
constexpr std::uint32_t kFallbackRate = 48000;

// Rounds to the nearest frame: 1500 ms at 44100 Hz is frame 66150, and 1 ms is 44.1, so frame 44.
// Huge products saturate and are then capped at kMaxSeekFrame.
std::uint64_t ms_to_frame(std::uint32_t rate, std::uint64_t ms) {
  const double frame = std::round(static_cast<double>(rate) * static_cast<double>(ms) / 1000.0);
  return std::min(base::saturating_cast<std::uint64_t>(frame), kMaxSeekFrame);
}
}  // namespace

float studio_pitch_control(float pitch_semitones, double speed) noexcept {
  return playback::compensated_pitch(pitch_semitones, speed);
}

playback::MasterBusSettings standalone_renderer_options() noexcept {
  playback::MasterBusSettings s;
  s.reverb_return = 0.16f;
  s.reverb_decay = 0.54f;
  s.reverb_damping = 0.48f;
  s.low_gain_db = 1.2f;
  s.mid_gain_db = -1.6f;
  s.high_gain_db = 1.4f;
  s.drive = 0.24f;
  s.width = 1.12f;
  s.side_high_pass_hz = 115.0f;
  s.threshold_db = -15.5f;
  s.ratio = 2.2f;
  s.makeup_db = 1.2f;
  s.ceiling = 0.94f;
  s.bus_on = 1;
  s.compressor_on = 1;
  return s;
}

std::expected<StudioOutput, PlaybackError> open_studio_output(
    std::shared_ptr<audio_device::DeviceHost> host, const OutputRequest& request,
    std::vector<audio_device::PlaybackSource> tracks, const playback::MixSnapshot& snapshot,
    const playback::MasterBusSettings& options) {
  audio_device::StudioRendererOptions renderer_options;
  renderer_options.master_bus = options;
  auto handle =
      audio_device::start_output(std::move(host), request, std::move(tracks),
                                 audio_device::studio_renderer_factory(snapshot, renderer_options));
  if (!handle) return std::unexpected(handle.error());
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a handle
  // from a different renderer factory becomes a stream error below.
  auto* controls = std::any_cast<std::shared_ptr<audio_device::StudioOutputControls>>(
      &handle->handles().controls);
  if (!controls || !*controls)
    return std::unexpected(
        PlaybackError::stream("pitch-shifted studio renderer factory did not return"));
  StudioOutput out{std::move(*handle), *controls, nullptr, 0};
  out.pitch = out.handle.handles().pitch;
  out.sample_rate = out.handle.info().sample_rate;
  return out;
}

// Device and stream errors get a prefix that names the failing stage; invalid input already
// carries a complete message. load() writes the same device prefix itself when the host provider
// fails, because that error is plain text.
std::string load_failure_text(const PlaybackError& e) {
  switch (e.kind) {
    case PlaybackError::Kind::Device:
      return "Audio output device error: " + e.text;
    case PlaybackError::Kind::Stream:
      return "Audio output stream error: " + e.text;
    case PlaybackError::Kind::InvalidInput:
      return e.text;
    default:
      return error_text(e);
  }
}

PlaybackEngine::PlaybackEngine(DeviceHostProvider hosts) : hosts_(std::move(hosts)) {}

PlaybackEngine::~PlaybackEngine() {
  shutdown();
}

void PlaybackEngine::start_ticker(PlayheadTicker::Repaint repaint) {
  // A second call keeps the existing ticker and ignores the new callback.
  if (!ticker_) ticker_ = std::make_unique<PlayheadTicker>(std::move(repaint));
}

void PlaybackEngine::tell_ticker(bool playing) {
  if (ticker_) ticker_->set_running(playing);
}

// A finished source does not count as present, because its output is gone; ensure_source() and
// play() then load it again.
bool PlaybackEngine::has_source(const PlaybackSource& request) const {
  const auto* a = std::get_if<Active>(&state_);
  return a && a->source == request.key;
}

std::vector<bool> PlaybackEngine::insert_flags() const {
  const auto* a = std::get_if<Active>(&state_);
  return a ? a->insert_flags : std::vector<bool>{};
}

// Call this before reading state_, and fetch pointers into state_ afterwards: it may replace
// Active with Finished, which would leave an earlier pointer dangling.
void PlaybackEngine::refresh() {
  auto* a = std::get_if<Active>(&state_);
  if (!a || !a->output.controls->renderer.playhead->has_ended()) return;
  // Installed stem inserts belong to the current output and would be lost with it. The Active
  // state is therefore kept, merely marked as not playing, and play() can restart the same output
  // with a seek.
  if (std::any_of(a->insert_flags.begin(), a->insert_flags.end(), [](bool f) { return f; })) {
    a->playing = false;
    tell_ticker(false);
    return;
  }
  // The variable a points into state_, so position and duration are read out before the assignment
  // below destroys it.
  const std::uint64_t frame = a->output.controls->renderer.playhead->position();
  const std::uint64_t ms = playback::playhead_milliseconds(frame, a->sample_rate, a->duration_ms);
  const std::uint64_t duration = a->duration_ms;
  tell_ticker(false);
  state_ = Finished{ms, duration};  // drops the output
}

// Hides the delay between requesting a seek and the renderer acting on it. After a seek from frame
// 48000 to 96000, the playhead may still read 48000, and 96000 is reported instead. As soon as it
// reads something else the pending flag drops and the real position is used again. A seek to the
// frame where the playhead already stands drops the flag at once.
PlaybackPosition PlaybackEngine::active_position(Active& a) {
  const auto& playhead = *a.output.controls->renderer.playhead;
  std::uint64_t frame = playhead.position();
  if (a.seek_pending) {
    if (frame == a.seek_playhead && frame != a.seek_requested)
      frame = a.seek_requested;
    else
      a.seek_pending = false;
  }
  return {playback::playhead_milliseconds(frame, a.sample_rate, a.duration_ms),
          a.playing && !playhead.has_ended()};
}

void PlaybackEngine::request_seek(Active& a, std::uint64_t ms) {
  // Clamped to the source duration first, so a request past the end lands on the end.
  const std::uint64_t frame = ms_to_frame(a.sample_rate, std::min(ms, a.duration_ms));
  auto& playhead = *a.output.controls->renderer.playhead;
  playhead.request_seek(frame);
  a.seek_pending = true;
  a.seek_requested = frame;
  // Sampled as the reference for active_position(), which treats the seek as outstanding while the
  // playhead still shows this value.
  a.seek_playhead = playhead.position();
}

// Sends pitch and mix but leaves a.playing and the ticker alone; callers must update those to
// match the playing argument. While stopped the pitch cell holds zero, and the session's shift
// returns with the next playing push.
void PlaybackEngine::push_mix(Active& a, const PracticeSession& session, bool playing) {
  if (playing) {
    a.output.pitch->store_for_speed(session.pitchShift, session.speedFactor);
  } else {
    a.output.pitch->store(0.0f);
  }
  a.output.controls->renderer.snapshot->post(
      build_mix_command(session, a.tracks, a.sample_rate, playing));
}

// Makes the source available without starting it and returns the rate the output runs at. Either
// branch leaves an Active state on success, so the fallback rate is just a guard.
std::expected<std::uint32_t, std::string> PlaybackEngine::ensure_source(
    const PlaybackSource& request, const PracticeSession& session) {
  refresh();
  if (!has_source(request)) {
    auto loaded =
        load(request, session, session.playback_start_ms(session.playerState.positionMs), false);
    if (!loaded) return std::unexpected(loaded.error());
  }
  const auto* a = std::get_if<Active>(&state_);
  return a ? a->sample_rate : kFallbackRate;
}

std::expected<PlaybackPosition, std::string> PlaybackEngine::play(const PlaybackSource& request,
                                                                  const PracticeSession& session) {
  refresh();
  auto* a = std::get_if<Active>(&state_);
  const std::uint64_t start = session.playback_start_ms(session.playerState.positionMs);
  if (!a || a->source != request.key) return load(request, session, start, true);
  // If this source is already playing, neither its position nor its mix is touched; session edits
  // made meanwhile go through sync_mix().
  if (!a->playing) {
    // The seek is queued before the mix that starts the renderer, so playback is not started with
    // the old position still in force.
    request_seek(*a, start);
    push_mix(*a, session, true);
    a->playing = true;
    tell_ticker(true);
  }
  return active_position(*a);
}

std::optional<PlaybackPosition> PlaybackEngine::pause(const PracticeSession& session) {
  refresh();
  // Done before the state checks, so the ticker stops even when nothing is loaded.
  tell_ticker(false);
  if (auto* f = std::get_if<Finished>(&state_)) return PlaybackPosition{f->position_ms, false};
  auto* a = std::get_if<Active>(&state_);
  if (!a) return std::nullopt;
  a->playing = false;
  push_mix(*a, session, false);
  return active_position(*a);
}

PlaybackPosition PlaybackEngine::seek(std::uint64_t ms, std::uint64_t fallback_ms) {
  refresh();
  if (auto* f = std::get_if<Finished>(&state_)) {
    // With the output gone, just the remembered position moves. play() does not read it and starts
    // from the session's position, so the caller has to store the returned value there.
    f->position_ms = std::min(ms, f->duration_ms);
    return {f->position_ms, false};
  }
  auto* a = std::get_if<Active>(&state_);
  // With nothing loaded, fallback_ms serves as the upper bound: a seek to 9000 with a fallback of
  // 5000 returns 5000.
  if (!a) return {std::min(ms, fallback_ms), false};
  request_seek(*a, ms);
  return active_position(*a);
}

std::optional<PlaybackPosition> PlaybackEngine::position() {
  refresh();
  if (auto* f = std::get_if<Finished>(&state_)) return PlaybackPosition{f->position_ms, false};
  auto* a = std::get_if<Active>(&state_);
  if (!a) return std::nullopt;
  return active_position(*a);
}

std::optional<PlaybackPosition> PlaybackEngine::sync_mix(const PracticeSession& session) {
  refresh();
  if (auto* a = std::get_if<Active>(&state_)) {
    push_mix(*a, session, a->playing);
    return active_position(*a);
  }
  if (auto* f = std::get_if<Finished>(&state_)) {
    const auto& loop = session.loopRegion;
    // A finished position at or beyond the loop end moves to the loop start. With a 10000 ms
    // source that finished at 10000 and a loop of 2000 to 6000, the result is 2000. Taking the
    // minimum with the duration lets a loop that ends past the source still match.
    if (loop && loop->enabled && loop->startMs < loop->endMs &&
        f->position_ms >= std::min(f->duration_ms, loop->endMs))
      f->position_ms = std::min(f->duration_ms, loop->startMs);
    return PlaybackPosition{f->position_ms, false};
  }
  return std::nullopt;
}

void PlaybackEngine::set_stem_insert(std::uint8_t stem, playback::InsertBox insert) {
  auto* a = std::get_if<Active>(&state_);
  if (!a) return;  // dropped
  const auto it = std::find(a->track_stems.begin(), a->track_stems.end(), stem);
  if (it == a->track_stems.end()) return;
  // Inserts are addressed by track index, not stem number. The index also fits insert_flags, which
  // load() sizes from the same list.
  const auto track = static_cast<std::size_t>(it - a->track_stems.begin());
  auto& inserts = a->output.controls->studio.inserts;
  if (track >= inserts.size()) return;
  // The studio caps latency silently; refuse here what the renderer would not align.
  if (insert && insert->latency() > playback::kMaxInsertLatency) return;
  // Read before the move below, after which insert no longer tells whether it held a processor. An
  // empty box is posted too and clears the flag.
  const bool installed = static_cast<bool>(insert);
  if (!inserts[track]->post(std::move(insert))) return;  // closed stream: refusal dropped
  // Updated after a successful post, because refresh() uses these flags to decide whether the
  // output must survive the end of playback.
  a->insert_flags[track] = installed;
}

void PlaybackEngine::set_stem_inserts(
    std::vector<std::pair<std::uint8_t, playback::InsertBox>> inserts) {
  for (auto& [stem, insert] : inserts) {
    if (stem == kFullMixEntry) break;
    set_stem_insert(stem, std::move(insert));
  }
}

// Returns an error text, so nullopt means success; it is also returned when no output is active,
// in which case the processor is discarded.
std::optional<std::string> PlaybackEngine::set_master_insert(playback::InsertBox processor) {
  auto* a = std::get_if<Active>(&state_);
  if (!a) return std::nullopt;
  auto done = audio_device::set_master_insert(*a->output.controls, std::move(processor));
  if (!done) return done.error();
  return std::nullopt;
}

PlaybackEngine::Levels PlaybackEngine::levels() {
  Levels out;
  auto* a = std::get_if<Active>(&state_);
  if (!a || !a->playing) return out;
  // The ring is drained so that the newest block wins. That block is stored in the state, and a
  // call that arrives before the next one repeats its levels instead of dropping to silence.
  auto& ring = a->output.controls->studio.meters->reader_ring();
  while (auto block = ring.pop()) a->last_meter = std::move(*block);
  if (!a->last_meter) return out;
  const playback::MeterBlock& m = *a->last_meter;
  // Meter levels arrive by track and are reordered by stem; tracks whose stem number lies outside
  // the result array, are left out.
  for (std::size_t t = 0; t < a->track_stems.size() && t < playback::kMeterTracks; ++t)
    if (a->track_stems[t] < out.stems.size()) out.stems[a->track_stems[t]] = m.levels[t];
  // Limits the loop to the block's capacity, whatever frame count it claims. Slots 0 and 1 become
  // left and right peaks, 2 and 3 the RMS values: left samples 0.6 and -0.8 give a peak of 0.8 and
  // an RMS of about 0.707.
  const std::size_t n = std::min<std::uint64_t>(m.frames, playback::kMeterBlockFrames);
  double sl = 0.0, sr = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    out.master[0] = std::max(out.master[0], std::fabs(m.left[i]));
    out.master[1] = std::max(out.master[1], std::fabs(m.right[i]));
    sl += double(m.left[i]) * m.left[i];
    sr += double(m.right[i]) * m.right[i];
  }
  // An empty block would otherwise divide by zero.
  if (n > 0) {
    out.master[2] = static_cast<float>(std::sqrt(sl / n));
    out.master[3] = static_cast<float>(std::sqrt(sr / n));
  }
  return out;
}

void PlaybackEngine::shutdown() {
  tell_ticker(false);
  state_ = Unloaded{};
}

std::expected<PlaybackPosition, std::string> PlaybackEngine::load(const PlaybackSource& request,
                                                                  const PracticeSession& session,
                                                                  std::uint64_t start_ms,
                                                                  bool play) {
  // The old output is released before a new one is requested, so a failure further down leaves the
  // engine unloaded, not on the previous source.
  shutdown();
  std::uint64_t duration = request.durationMs;
  // The longer of the two durations wins, because this value later bounds seeks and reported
  // positions.
  if (session.audioMetadata) duration = std::max(duration, session.audioMetadata->durationMs);
  const CommonSampleRate common = request.common_sample_rate();

  std::vector<audio_device::PlaybackSource> tracks;
  std::vector<std::uint8_t> stems;
  for (const auto& entry : request.entries) {
    tracks.push_back({entry.audio});
    stems.push_back(entry.kind);
  }
  const auto track_kinds = track_stems(request);
  // Built as stopped, since the device rate is unknown here and loop frames depend on it. The
  // push_mix() call below replaces it using the real rate.
  const auto initial = build_mix_command(session, track_kinds, kSnapshotRate, false);

  auto host = hosts_();
  if (!host) return std::unexpected("Audio output device error: " + host.error());
  // A rate is requested only if the tracks agree on one; otherwise the field is left empty.
  OutputRequest output_request{
      std::nullopt, common.all_equal ? std::optional<std::uint32_t>(common.rate) : std::nullopt,
      512, true};
  auto output = open_studio_output(std::move(*host), output_request, std::move(tracks), initial,
                                   standalone_renderer_options());
  if (!output) return std::unexpected(load_failure_text(output.error()));

  Active a{request.key, std::move(*output)};
  a.track_stems = stems;
  a.tracks = track_kinds;
  // A new output starts without inserts, so callers must install them again after a load.
  a.insert_flags.assign(stems.size(), false);
  a.duration_ms = duration;
  a.sample_rate = a.output.sample_rate;
  const std::uint64_t frame = ms_to_frame(a.sample_rate, std::min(duration, start_ms));
  a.output.controls->renderer.playhead->request_seek(frame);
  a.seek_pending = true;
  a.seek_requested = frame;
  // Zero stands for the new playhead's position before the seek takes effect. With a start of 5000
  // ms, active_position() reports 5000 while the playhead still reads 0.
  a.seek_playhead = 0;
  push_mix(a, session, play);
  a.playing = play;
  state_ = std::move(a);
  tell_ticker(play);
  // The local was moved from, so the position is taken from the stored state.
  return active_position(std::get<Active>(state_));
}

}  // namespace tamblin
