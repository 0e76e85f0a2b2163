// One audio block of the bass plug-in. [audio thread] Only try-locks, no
// allocation; a replaced score is handed back to the worker for release.
#include <algorithm>
#include <array>

#include "grumbolt/service/plugin/plugin_processor.h"

namespace grumbolt {

// The rate is kept as the processor's own, since process_block puts it over whatever rate the
// host's transport carries.
void PluginProcessor::set_sample_rate(std::uint32_t rate) noexcept {
  sample_rate_ = vst3::TransportSnapshot::sanitized_sample_rate(rate);
  last_transport_.sample_rate = sample_rate_;
  synth_.set_sample_rate(sample_rate_);
  voices_used_ = false;
}

// The note-offs land in scratch and are thrown away, and active_notes_ is cleared without writing
// to the host, so a reset sends no MIDI.
void PluginProcessor::reset_processing() noexcept {
  std::array<vst3::HostMidiEvent, kBlockEventCapacity> scratch{};
  player_.all_notes_off(scratch, 0);  // forgets sounding notes and the auditions
  player_.set_preview_clock(std::max(player_.preview_clock(), 0.0));
  active_notes_.clear();
  live_ = false;
  synth_.silence();
  voices_used_ = false;
}

std::size_t PluginProcessor::process_block(const BlockIo& io) noexcept {
  const std::size_t frames = std::min(io.out_left.size(), io.out_right.size());
  if (frames == 0) return 0;

  if (SharedScore fresh = worker_->scores().take()) {
    // The player moves to the new sequence before the old score is given up, so it does not keep a
    // pointer to a retired one. After the swap, fresh holds the old score, and retiring it leaves
    // the freeing to another thread.
    player_.set_sequence(fresh.get());
    std::swap(score_, fresh);
    worker_->scores().retire(std::move(fresh));
  }

  vst3::TransportSnapshot transport = io.transport.sanitized();
  transport.sample_rate = sample_rate_;
  last_transport_ = transport;

  const auto out_left = io.out_left.first(frames);
  const auto out_right = io.out_right.first(frames);
  if (audio_thru_ && io.in_left.size() >= frames) {
    std::copy_n(io.in_left.begin(), frames, out_left.begin());
    // With a left input only, the same signal feeds both outputs.
    const auto& right = io.in_right.size() >= frames ? io.in_right : io.in_left;
    std::copy_n(right.begin(), frames, out_right.begin());
  } else {
    std::fill(out_left.begin(), out_left.end(), 0.0f);
    std::fill(out_right.begin(), out_right.end(), 0.0f);
  }

  const auto midi_in = io.midi_in.first(std::min(io.midi_in.size(), kBlockEventCapacity));
  const auto length = static_cast<std::uint32_t>(frames);
  bool live = false;
  // The block is live, with host MIDI used directly, while capturing or when there is no score
  // with notes to play.
  if (worker_->capture_armed()) {
    worker_->audio_capture().write_block(io.in_left, io.in_right, length, transport);
    vst3::MidiCapture& midi = worker_->midi_capture();
    midi.update_transport(transport);
    for (const vst3::HostMidiEvent& e : midi_in) {
      midi.record_event(e.note_on, e.channel, e.pitch, e.velocity_7bit(), e.offset, transport);
    }
    midi.advance(length, transport);
    live = true;
  } else {
    live = score_ == nullptr || score_->notes.empty();
  }

  const std::span<vst3::HostMidiEvent> out =
      io.midi_out.first(std::min(io.midi_out.size(), kBlockEventCapacity));
  std::size_t written = 0;
  // Changing between live input and score playback releases what the other source left sounding.
  // The count in written is passed on to track below, so later events follow these note-offs in
  // the output.
  if (live != live_) {
    std::array<vst3::HostMidiEvent, kBlockEventCapacity> scratch{};
    player_.all_notes_off(scratch, 0);
    written = active_notes_.release_all(out, 0);
    live_ = live;
  }

  // Previewing from the player's own clock is for a stopped host only.
  const bool preview_active = transport.playing ? false : player_.has_content();

  std::array<vst3::HostMidiEvent, kBlockEventCapacity> block_events{};
  std::size_t event_count = 0;
  if (live) {
    // midi_in was already cut to kBlockEventCapacity, so the copy fits the array.
    event_count = midi_in.size();
    std::copy(midi_in.begin(), midi_in.end(), block_events.begin());
  } else {
    event_count = player_.process(length, transport, preview_synth_ || midi_out_ || preview_active,
                                  false, block_events);
  }
  const auto events = std::span<const vst3::HostMidiEvent>(block_events).first(event_count);

  if (preview_active || preview_synth_) {
    for (const vst3::HostMidiEvent& e : events) {
      if (e.note_on) {
        synth_.note_on(e.pitch & 0x7F, e.velocity_7bit());
      } else {
        synth_.note_off(e.pitch & 0x7F);
      }
    }
    synth_.render(out_left, out_right, synth_level_);
    voices_used_ = true;
  } else if (voices_used_) {
    // Silencing happens once, on the first block after the synth was last used, and idle blocks
    // skip it.
    synth_.silence();
    voices_used_ = false;
  }

  written = active_notes_.track(midi_out_, events, out, written);
  return written;
}

}  // namespace grumbolt
