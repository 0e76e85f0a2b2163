/*
 * Builds and runs the studio renderer behind an output stream. The factory runs on the output
 * worker: it prepares the tracks, assembles the renderer, leaves the control handles in the result
 * slot and returns the renderer. After that, render_block handles each block in a fixed order:
 * studio mix, master insert, then pitch shift. The control side reaches the running renderer
 * through a shared pitch cell and a mailbox for the insert, which set_master_insert fills.
 */
#include "audio_device/studio_output.h"

namespace audio_device {

using playback::PlaybackError;

PitchedStudioRenderer::PitchedStudioRenderer(
    std::unique_ptr<playback::StudioRenderer> renderer,
    std::shared_ptr<const playback::PitchCell> pitch, std::uint32_t sample_rate,
    std::shared_ptr<channel::OwnedMailbox<playback::InsertBox>> master_insert)
    : renderer_(std::move(renderer)),
      pitch_(std::move(pitch)),
      sample_rate_(sample_rate),
      shift_(static_cast<float>(sample_rate), 2) {
  if (master_insert) master_intake_.emplace(std::move(master_insert));
}

void PitchedStudioRenderer::render_block(std::span<float> left, std::span<float> right,
                                         std::optional<BlockClock::time_point> instant) noexcept {
  // Only the length both spans share is rendered; any extra samples on the longer side stay as
  // they were.
  const std::size_t n = std::min(left.size(), right.size());
  if (instant) renderer_->set_block_time(*instant);
  // Read before rendering so that the insert below gets the position from before this block was
  // rendered.
  const double position = renderer_->position();
  renderer_->render_studio_block(left.first(n), right.first(n));
  // The compensation follows the speed this block was rendered at, which the renderer
  // took from its own mailbox at the block's start; the shifter tags the block's
  // frames with it.
  const playback::PitchCell::Stored stored = pitch_->load_stored();
  // Speed is passed on only when the stored pitch is marked for it; otherwise the shifter gets
  // 1.0, which means no speed to make up for.
  shift_.set_shift(stored.pitch, stored.for_speed ? renderer_->mix().speed : 1.0);
  if (master_intake_ && !master_intake_->is_closed()) {
    // The replaced insert goes back into its slot for the control side to destroy.
    if (auto lease = master_intake_->try_lease()) {
      // At most one waiting insert is taken per block, and it already processes this block. An
      // empty box takes the current insert out, and the check below then skips processing.
      std::swap(master_, lease->value());
      lease->end();
    }
  }
  if (master_) {
    playback::InsertTransport transport{position, renderer_->mix().speed, sample_rate_, 1};
    master_->process(left.first(n), right.first(n), transport);
  }
  // The shift comes last, so it also covers what the master insert added.
  for (std::size_t i = 0; i < n; ++i) shift_.process_pair(left[i], right[i]);
}

std::expected<void, std::string> set_master_insert(StudioOutputControls& controls,
                                                   playback::InsertBox insert) {
  if (!controls.master_insert || controls.master_insert->is_closed())
    return std::unexpected(std::string("studio playback stream closed"));
  // An empty box skips the latency check, as it serves to remove the insert. A latency equal to
  // the limit is accepted.
  if (insert && insert->latency() > kMaxMasterInsertLatency)
    return std::unexpected(std::string("master latency out of range"));
  if (!controls.master_insert->post(std::move(insert)))
    return std::unexpected(std::string("studio playback stream closed"));
  return {};
}

RendererFactory studio_renderer_factory(playback::MixSnapshot snapshot,
                                        StudioRendererOptions options, std::uint64_t start_frame) {
  return [snapshot = std::move(snapshot), options, start_frame](
             std::vector<PlaybackSource> tracks, const OutputStreamInfo& info,
             StartupNotifier& notifier, RendererResultSlot& slot)
             -> std::expected<std::unique_ptr<BlockRenderer>, PlaybackError> {
    // The slot is locked because start_output reads it from another thread.
    auto store = [&](std::expected<RendererHandles, PlaybackError> result) {
      std::lock_guard lock(slot.mutex);
      slot.result = std::move(result);
    };
    // Checks that the caller is still waiting before the costly track preparation starts.
    if (auto sent = notifier.notify(); !sent) return std::unexpected(sent.error());

    std::vector<playback::TrackSource> prepared;
    prepared.reserve(tracks.size());
    std::size_t playable = 0;
    for (auto& track : tracks) {
      // The rate-dependent path consumes each track as it goes. The copying path only reads them,
      // so their buffers stay in memory until the clear below.
      auto source = options.preparation == TrackPreparation::RateDependent
                        ? prepare_track_for_rate(std::move(track), info.sample_rate)
                        : prepare_copied_track(track, info.sample_rate);
      if (!source) {
        // The error goes to both places: the slot, and the return value that makes open_stream
        // fail.
        store(std::unexpected(source.error()));
        return std::unexpected(source.error());
      }
      // Empty tracks are still passed on, so track positions stay the same; only the count leaves
      // them out.
      if (playback::track_length(*source) > 0) ++playable;
      prepared.push_back(std::move(*source));
    }
    tracks.clear();

    // Taken now because the next call moves the vector away.
    const std::size_t track_count = prepared.size();
    auto built = playback::StudioRenderer::create(info.sample_rate, std::move(prepared), snapshot,
                                                  start_frame);
    built.renderer->set_jump_gains(true);
    playback::StudioConfig config;
    config.sample_rate = info.sample_rate;
    config.track_count = track_count;
    config.bus_settings = options.master_bus;
    auto [studio, studio_controls] = playback::build_studio(config);
    built.renderer->attach_studio(std::move(studio));

    auto pitch = std::make_shared<playback::PitchCell>();
    // The initial pitch is set before the renderer exists, so the first block already uses it.
    pitch->store(options.initial_pitch);
    auto master_insert = channel::OwnedMailbox<playback::InsertBox>::create(4);
    // Renderer and controls share the same pitch cell and mailbox; that is how later changes reach
    // the audio side.
    auto renderer = std::make_unique<PitchedStudioRenderer>(std::move(built.renderer), pitch,
                                                            info.sample_rate, master_insert);
    RendererHandles handles;
    handles.pitch = pitch;
    handles.playable_tracks = playable;
    handles.controls = std::make_shared<StudioOutputControls>(
        StudioOutputControls{std::move(built.controls), std::move(studio_controls),
                             info.sample_rate, std::move(master_insert)});
    // Stored before the renderer is returned, since start_output looks in the slot as soon as it
    // hears Ready.
    store(std::move(handles));
    if (auto sent = notifier.notify(); !sent) return std::unexpected(sent.error());
    return renderer;
  };
}

}  // namespace audio_device
