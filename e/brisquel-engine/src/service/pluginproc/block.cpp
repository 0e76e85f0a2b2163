/*
 * Renders one audio block: it adopts newly finished content, copies input audio through or writes
 * silence, then takes the block's note events from the live input or from the player and hands
 * them to the preview synth and the host MIDI output. The synth mixes on top of what the thru step
 * left in the outputs, so that step has to come first. A change of the live flag against
 * last_live_ releases held notes before the new source takes over.
 */
#include <algorithm>

#include "brisquel/service/pluginproc/melody_engine.h"

namespace brisquel {

std::size_t MelodyEngine::process_block(const BlockIo& io) noexcept {
  const std::size_t n = std::min(io.out_left.size(), io.out_right.size());
  if (n == 0) return 0;
  const std::span<float> left = io.out_left.first(n);
  const std::span<float> right = io.out_right.first(n);
  const std::span<vst3::HostMidiEvent> host_out =
      io.midi_out.first(std::min(io.midi_out.size(), kBlockEvents));

  // Finished content arrives through the worker's slot; the old one leaves through
  // the retired slots, and is freed here only when all of them are taken.
  if (PlayerContent arrived = worker_->take_pending_content()) {
    // The player is pointed at the new content before the old one is handed on, so it does not
    // keep a sequence that may be freed.
    PlayerContent old = std::exchange(content_, std::move(arrived));
    player_.set_sequence(content_.get());
    if (old) (void)worker_->retire_content(old);
  }

  transport_ = io.transport.sanitized();
  // The engine's clamped rate replaces the one in the host's transport.
  transport_.sample_rate = sample_rate_;

  const bool has_left = !io.in_left.empty();
  const bool has_right = !io.in_right.empty();
  if (has_left && audio_thru_enabled_) {
    if (has_right && io.in_left.size() >= n && io.in_right.size() >= n) {
      std::copy_n(io.in_left.begin(), n, left.begin());
      std::copy_n(io.in_right.begin(), n, right.begin());
    } else if (io.in_left.size() >= n) {
      std::copy_n(io.in_left.begin(), n, left.begin());
      // A missing or too short right input makes the left one serve both outputs.
      std::copy_n(io.in_left.begin(), n, right.begin());
    } else {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
    }
  } else {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
  }

  const std::span<const vst3::HostMidiEvent> midi_in =
      io.midi_in.first(std::min(io.midi_in.size(), kBlockEvents));
  bool live = false;
  if (worker_->armed()) {
    WorkerShared& s = worker_->shared();
    const auto frames = static_cast<std::uint32_t>(n);
    s.audio_capture.write_block(io.in_left, io.in_right, frames, transport_);
    s.midi_capture.update_transport(transport_);
    for (const vst3::HostMidiEvent& e : midi_in) {
      s.midi_capture.record_event(e.note_on, e.channel, e.pitch, e.velocity_7bit(), e.offset,
                                  transport_);
    }
    s.midi_capture.advance(frames, transport_);
    live = true;
  } else {
    // With no capture armed, input notes still pass straight on while there is nothing to play.
    live = !content_ || content_->notes.empty();
  }

  std::array<vst3::HostMidiEvent, kBlockEvents>& events = *events_;
  events.fill(vst3::HostMidiEvent{});

  std::size_t written = 0;
  // The player's note-offs go to a scratch buffer; the host gets its releases from midi_out_, and
  // their count goes on to track below.
  if (live != last_live_) {
    (void)player_.all_notes_off(*scratch_events_, 0);
    written = midi_out_.release_all(host_out, 0);
    last_live_ = live;
  }

  const bool player_busy = !transport_.playing && player_.has_content();

  std::size_t count = 0;
  if (live) {
    count = midi_in.size();
    std::copy(midi_in.begin(), midi_in.end(), events.begin());
  } else {
    const bool wanted = synth_enabled_ || midi_out_enabled_ || player_busy;
    count = player_.process(static_cast<std::uint32_t>(n), transport_, wanted, false, events);
    seek_position_.reset();
  }
  const std::span<const vst3::HostMidiEvent> block_events(events.data(), count);

  if (player_busy || synth_enabled_) {
    synth_.render(block_events, left, right, synth_level_);
    synth_sounding_ = true;
  } else if (synth_sounding_) {
    // Clearing the flag keeps later idle blocks from resetting again.
    synth_.reset();
    synth_sounding_ = false;
  }

  return midi_out_.track(midi_out_enabled_, block_events, host_out, written);
}

}  // namespace brisquel
