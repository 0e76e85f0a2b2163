// Preview player and note audition.

#include "vst3/preview_player.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "base/tempo_range.h"

namespace vst3 {

// Prepares a sequence for render, which relies on what is set up here: finite starts of at least
// 0, finite ends after their starts, and notes sorted by start for its binary searches. Unusable
// notes are dropped, not repaired.
PreviewSequence PreviewSequence::build(std::uint64_t generation, double offset, double tempo,
                                       std::vector<SequenceNote> notes) {
  PreviewSequence seq;
  seq.revision = generation;
  seq.tempo = TransportSnapshot::sanitized_tempo(tempo);
  std::erase_if(notes, [](const SequenceNote& n) {
    return !std::isfinite(n.start) || n.start < 0.0 || !std::isfinite(n.end);
  });
  for (SequenceNote& n : notes) {
    n.channel &= 0x0F;
    n.pitch &= 0x7F;
    n.velocity = n.velocity == 0 ? 1 : (n.velocity > 127 ? 127 : n.velocity);
    // Empty, reversed or nearly empty notes get a sixteenth of a beat: start 2.0 with end 2.005
    // becomes 2.0 to 2.0625.
    if (n.end <= n.start + 0.01) n.end = n.start + 0.0625;
  }
  std::stable_sort(notes.begin(), notes.end(), [](const SequenceNote& a, const SequenceNote& b) {
    // strong_order gives doubles a total order; channel and pitch then settle the order of notes
    // that start together.
    if (const auto c = std::strong_order(a.start, b.start); c != 0) return c < 0;
    if (a.channel != b.channel) return a.channel < b.channel;
    return a.pitch < b.pitch;
  });
  for (const SequenceNote& n : notes) seq.length = std::max(seq.length, n.end);
  seq.origin = std::isfinite(offset) && offset > 0.0 ? offset : 0.0;
  seq.notes = std::move(notes);
  return seq;
}

namespace {

// The sequence the player holds before the engine publishes one.
const PreviewSequence kEmptySequence{};

std::uint8_t mask_channel(std::uint8_t c) noexcept {
  return static_cast<std::uint8_t>(c & 0x0F);
}
std::uint8_t mask_pitch(std::uint8_t p) noexcept {
  return static_cast<std::uint8_t>(p & 0x7F);
}

std::int32_t to_offset(std::int64_t v) noexcept {
  if (v < 0) return 0;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

double clamp01(double r) noexcept {
  if (!(r > 0.0)) return 0.0;  // NaN included
  return r > 1.0 ? 1.0 : r;
}

}  // namespace

// ---------------------------------------------------------------------------
// AuditionState

bool AuditionState::queue(const AuditionRequest& request) noexcept {
  // A full queue refuses the request. Room returns when process or flush empties it.
  if (queued_ >= kQueue) return false;
  requests_[queued_++] = request;
  return true;
}

std::size_t AuditionState::active_voices() const noexcept {
  std::size_t n = 0;
  for (const Voice& v : voices_) n += v.active ? 1 : 0;
  return n;
}

void AuditionState::process(std::uint32_t block_length, std::uint32_t sample_rate,
                            EventSink& events) noexcept {
  // Voices from earlier blocks are counted down before new requests are started, so a new voice is
  // not shortened twice by this block.
  for (Voice& v : voices_) {
    if (!v.active) continue;
    if (v.remaining > block_length) {
      v.remaining -= block_length;
    } else {
      // remaining counts from the start of this block. A value equal to the block length still
      // ends here, on the last sample, because the offset must lie inside the block.
      const std::int64_t at = std::min<std::int64_t>(v.remaining, std::int64_t{block_length} - 1);
      events.push(make_note_off(to_offset(at), v.channel, v.pitch));
      v.active = false;
    }
  }
  const std::size_t count = queued_;
  queued_ = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const AuditionRequest& r = requests_[i];
    const std::uint8_t channel = mask_channel(r.channel);
    const std::uint8_t pitch = mask_pitch(r.pitch);
    // A key that still sounds is ended before it is struck again, so one voice at most holds a
    // given channel and pitch.
    for (Voice& v : voices_) {
      if (v.active && v.channel == channel && v.pitch == pitch) {
        events.push(make_note_off(0, channel, pitch));
        v.active = false;
        break;
      }
    }
    events.push(make_note_on(0, channel, pitch, velocity_from_7bit(r.velocity)));
    const std::uint64_t ms = std::clamp<std::uint16_t>(r.duration_ms, 30, 2000);
    // At 48000 Hz, 100 ms are 4800 samples. With blocks of 512 the voice keeps 4288 after this
    // block, and its note-off falls at offset 192 nine blocks later.
    const std::uint64_t samples = std::uint64_t{sample_rate} * ms / 1000;
    if (samples < block_length) {
      events.push(make_note_off(to_offset(static_cast<std::int64_t>(samples)), channel, pitch));
      continue;
    }
    Voice* voice = nullptr;
    for (Voice& v : voices_) {
      if (!v.active) {
        voice = &v;
        break;
      }
    }
    // With no free voice the first one is cut off and reused, its note-off sent before its key is
    // overwritten.
    if (voice == nullptr) {
      voice = &voices_[0];
      events.push(make_note_off(0, voice->channel, voice->pitch));
    }
    *voice = Voice{true, static_cast<std::uint32_t>(samples - block_length), channel, pitch};
  }
}

void AuditionState::flush(EventSink& events) noexcept {
  for (Voice& v : voices_) {
    if (!v.active) continue;
    events.push(make_note_off(0, v.channel, v.pitch));
    v.active = false;
  }
  // Requests not yet started are dropped too, so they cannot sound after the flush.
  queued_ = 0;
}

// ---------------------------------------------------------------------------
// PreviewPlayer

PreviewPlayer::PreviewPlayer() noexcept : sequence_(&kEmptySequence) {}

// Only the pointer is kept, so the caller must keep the sequence alive until it sets another. Null
// selects the empty sequence, which lets the other methods use sequence_ without a check.
void PreviewPlayer::set_sequence(const PreviewSequence* sequence) noexcept {
  sequence_ = sequence != nullptr ? sequence : &kEmptySequence;
}

bool PreviewPlayer::has_content() const noexcept {
  return preview_active_ || audition_.queued() > 0 || audition_.active_voices() > 0;
}

PlayerStatus PreviewPlayer::status() const noexcept {
  PlayerStatus s;
  s.playhead = playhead_;
  for (const Slot& slot : slots_) s.active_slots += slot.active ? 1 : 0;
  s.sequence_revision = sequence_->revision;
  s.host_playing = host_playing_;
  s.preview_active = preview_active_;
  return s;
}

void PreviewPlayer::end_all_slots(EventSink& events, std::int32_t offset) noexcept {
  for (Slot& s : slots_) {
    if (!s.active) continue;
    events.push(make_note_off(offset, s.channel, s.pitch));
    s.active = false;
  }
}

PreviewPlayer::Slot* PreviewPlayer::find_active(std::uint8_t channel, std::uint8_t pitch) noexcept {
  for (Slot& s : slots_) {
    if (s.active && s.channel == channel && s.pitch == pitch) return &s;
  }
  return nullptr;
}

// Remembers a note that outlasts its window so that a later render can end it. The caller sends
// the note-on and makes sure that no active slot has the same key.
void PreviewPlayer::give_slot(const SequenceNote& note, std::int32_t offset,
                              EventSink& events) noexcept {
  Slot* slot = nullptr;
  for (Slot& s : slots_) {
    if (!s.active) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr) {
    // All taken: the oldest place gives way.
    slot = &slots_[0];
    events.push(make_note_off(offset, slot->channel, slot->pitch));
  }
  *slot = Slot{true, note.end, mask_channel(note.channel), mask_pitch(note.pitch)};
}

// Appends after the events already written. The preview clock and last_revision_ are untouched, so
// held notes are not struck again by the next render; clearing last_window_valid_ makes it skip
// the jump test.
std::size_t PreviewPlayer::all_notes_off(std::span<HostMidiEvent> events,
                                         std::size_t written) noexcept {
  EventSink sink(events, written);
  audition_.flush(sink);
  end_all_slots(sink, 0);
  last_window_valid_ = false;
  return sink.count();
}

// Plays the beats from window_start up to window_end over frame_count samples from first_offset.
// The order matters: jump check, changed sequence, due note-offs, then new notes, so that a key
// ending in this window is free before it is struck again.
void PreviewPlayer::render(double window_start, double window_end, std::int64_t first_offset,
                           std::int64_t frame_count, EventSink& events) noexcept {
  playhead_ = std::max(window_start, 0.0);
  const std::int32_t first = to_offset(first_offset);
  const std::int64_t last_sample = first_offset + frame_count - 1;

  if (was_playing_ && last_window_valid_) {
    // Small differences count as continuous play. Moving back by more than 0.005 beats or ahead by
    // more than 0.25 ends the held notes, whose stored ends belong to the old place.
    const double jump = window_start - last_window_end_;
    if (jump < -0.005 || jump > 0.25) end_all_slots(events, first);
  }

  // The floor keeps the division in offset_of valid for an empty window. Beats map onto the first
  // to last sample: with 101 frames, the middle of the window is first_offset + 50 and its end
  // first_offset + 100.
  const double span = std::max(window_end - window_start, 1e-9);
  auto offset_of = [&](double y) -> std::int64_t {
    return first_offset + static_cast<std::int64_t>(std::round(clamp01((y - window_start) / span) *
                                                               double(frame_count - 1)));
  };

  const std::vector<SequenceNote>& notes = sequence_->notes;
  auto starts_before = [](const SequenceNote& note, double beat) { return note.start < beat; };

  if (sequence_->revision != last_revision_) {
    // An edited sequence is heard at once: held notes keep sounding when the new
    // sequence still has them at the window's start, and notes already under way
    // there start now.
    last_revision_ = sequence_->revision;
    const auto at_or_before_start =
        std::partition_point(notes.begin(), notes.end(),
                             [&](const SequenceNote& note) { return note.start <= window_start; });
    for (Slot& s : slots_) {
      if (!s.active) continue;
      const SequenceNote* match = nullptr;
      for (auto it = notes.begin(); it != at_or_before_start; ++it) {
        if (mask_channel(it->channel) == s.channel && mask_pitch(it->pitch) == s.pitch &&
            window_start < it->end) {
          match = &*it;
          break;
        }
      }
      if (match != nullptr) {
        // The held note takes over its new end, so lengthening or shortening it needs no new
        // note-on.
        s.end = match->end;
      } else {
        events.push(make_note_off(first, s.channel, s.pitch));
        s.active = false;
      }
    }
    // Notes starting exactly at window_start are left out here because the main loop below starts
    // them.
    const auto before_start =
        std::lower_bound(notes.begin(), notes.end(), window_start, starts_before);
    for (auto it = notes.begin(); it != before_start; ++it) {
      if (!(window_start < it->end)) continue;
      // A note whose end maps to the first sample has no audible part left and is not started.
      if (!(it->end > window_end || offset_of(it->end) > first_offset)) continue;
      if (find_active(mask_channel(it->channel), mask_pitch(it->pitch)) != nullptr) continue;
      events.push(make_note_on(first, it->channel, it->pitch, velocity_from_7bit(it->velocity)));
      give_slot(*it, first, events);
    }
  }

  // Runs after the revision step, so a note joined midway there also gets its note-off here if it
  // ends in this window.
  for (Slot& s : slots_) {
    if (s.active && s.end <= window_end) {
      events.push(make_note_off(to_offset(offset_of(s.end)), s.channel, s.pitch));
      s.active = false;
    }
  }

  // Starts are never negative, so a window wholly before the sequence has nothing to begin; due
  // note-offs were already sent above.
  if (window_end <= 0.0) return;
  for (auto it = std::lower_bound(notes.begin(), notes.end(), window_start, starts_before);
       it != notes.end() && it->start < window_end; ++it) {
    const std::uint8_t channel = mask_channel(it->channel);
    const std::uint8_t pitch = mask_pitch(it->pitch);
    const std::int32_t on = to_offset(std::min(offset_of(it->start), last_sample));
    if (Slot* s = find_active(channel, pitch)) {
      events.push(make_note_off(on, channel, pitch));
      s->active = false;
    }
    events.push(make_note_on(on, channel, pitch, velocity_from_7bit(it->velocity)));
    if (it->end <= window_end) {
      // The note-off comes at least one sample after the note-on. If the note-on is on the last
      // sample, 511 of 512, the note goes to a slot instead, and the next continuous window ends
      // it at its first sample.
      const std::int64_t off = std::max<std::int64_t>(offset_of(it->end), std::int64_t{on} + 1);
      if (off <= last_sample) {
        events.push(make_note_off(to_offset(off), channel, pitch));
      } else {
        give_slot(*it, on, events);
      }
    } else {
      give_slot(*it, on, events);
    }
  }
}

// While the host plays, the window follows its position (or the last window's end when
// it gives none), seamless with the last window when it nearly meets it.
PreviewPlayer::BlockWindows PreviewPlayer::host_windows(const TransportSnapshot& t,
                                                        std::uint32_t block_length) noexcept {
  // Host playback takes over from the preview, so preview_active_ is cleared below and does not
  // come back by itself when the host stops.
  const PreviewSequence& seq = *sequence_;
  BlockWindows w;
  w.split = block_length;
  preview_active_ = false;
  const double span = t.beats_per_sample() * double(block_length);
  double start =
      t.position_valid ? t.position - seq.origin : (last_window_valid_ ? last_window_end_ : 0.0);
  // Rounding could otherwise leave a tiny gap or overlap in which a note is missed or struck
  // twice: after an end of 4.0, a start of 4.000004 becomes 4.0.
  if (was_playing_ && last_window_valid_ && std::fabs(start - last_window_end_) < 0.00001) {
    start = last_window_end_;  // keep consecutive windows seamless
  }
  w.first = Window{start, start + span};
  return w;
}

// While stopped, the preview runs on its own clock at the sequence's tempo over its
// length rounded up to four beats, looping or ending there; a block that crosses the loop
// point is split.
PreviewPlayer::BlockWindows PreviewPlayer::preview_windows(const TransportSnapshot& t,
                                                           std::uint32_t block_length) noexcept {
  const PreviewSequence& seq = *sequence_;
  const std::int64_t block = block_length;
  BlockWindows w;
  w.split = block;
  // A length of 5 beats gives 8, and anything up to 4 gives 4.
  const double loop_end = std::max(std::ceil(seq.length / 4.0), 1.0) * 4.0;
  const double tempo =
      std::isfinite(seq.tempo) && seq.tempo >= base::kScoreTempoRange.lowest ? seq.tempo : t.tempo;
  const double span = tempo / 60.0 / t.sample_rate * double(block_length);
  double p = preview_clock_;
  double end = 0.0;
  bool split_case = false;
  if (p >= loop_end) {
    // Leaving the window empty makes process end the held notes.
    if (!loop_) {
      preview_active_ = false;
    } else if (loop_end > span) {
      preview_clock_ = span;
      w.first = Window{0.0, span};
    } else {
      p = 0.0;
      end = span;
      split_case = true;
    }
  } else {
    end = p + span;
    // Without looping the window may run past loop_end; the next block then finds the clock beyond
    // it and stops.
    if (!loop_ || end < loop_end) {
      preview_clock_ = end;
      w.first = Window{p, end};
    } else {
      split_case = true;
    }
  }
  if (!split_case) return w;
  if (block > 1) {
    // With loop_end 8, p 7.99, a span of 0.04 and 960 frames, r is 0.25: the first 240 frames
    // finish the loop and the rest play beats 0 to 0.03. The clamp leaves each part at least one
    // frame, which a block of one frame cannot offer.
    const double r = clamp01((loop_end - p) / std::max(span, 1e-9));
    w.split = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(r * double(block))), 1,
                                       block - 1);
    const double clock = std::max(end - loop_end, 1e-9);
    preview_clock_ = clock;
    w.first = Window{p, loop_end};
    w.second = Window{0.0, clock};
  } else {
    preview_clock_ = 0.0;
    w.first = Window{p, loop_end};
  }
  return w;
}

// While stopped the preview starts where the host cursor stands.
void PreviewPlayer::follow_stopped_cursor(const TransportSnapshot& t) noexcept {
  if (!t.position_valid) return;
  const double rel = std::max(t.position - sequence_->origin, 0.0);
  // Only a moved cursor counts, so a resting one does not reset the clock on each block. During a
  // preview the new place is remembered but the clock runs on.
  if (!synced_position_ || std::fabs(*synced_position_ - rel) > 0.0001) {
    synced_position_ = rel;
    if (!preview_active_) {
      preview_clock_ = rel;
      playhead_ = rel;
    }
  }
}

std::size_t PreviewPlayer::process(std::uint32_t block_length, const TransportSnapshot& transport,
                                   bool output_wanted, bool bypass,
                                   std::span<HostMidiEvent> events) noexcept {
  // With no room for events nothing advances, so clocks and queued requests wait for the next
  // call.
  if (block_length == 0 || events.empty()) return 0;
  const TransportSnapshot t = transport.sanitized();
  host_playing_ = t.playing;
  EventSink sink(events);

  // Silencing ends what sounds and drops queued auditions. Forgetting the last window lets the
  // next render start without a jump test.
  if (bypass || !output_wanted) {
    audition_.flush(sink);
    end_all_slots(sink, 0);
    was_playing_ = false;
    last_window_valid_ = false;
    sort_block_events(sink.written());
    return sink.count();
  }

  // Auditions run whether or not the host plays or a preview is active.
  audition_.process(block_length, t.sample_rate, sink);

  const PreviewSequence& seq = *sequence_;
  const std::int64_t block = block_length;
  BlockWindows windows;
  windows.split = block;
  if (t.playing) {
    windows = host_windows(t, block_length);
  } else if (seq.length > 0.0 && preview_active_) {
    windows = preview_windows(t, block_length);
  }
  const std::optional<Window>& window = windows.first;
  const std::optional<Window>& second = windows.second;
  const std::int64_t split = windows.split;

  if (!window) {
    if (was_playing_) end_all_slots(sink, 0);
    was_playing_ = false;
    last_window_valid_ = false;
    follow_stopped_cursor(t);
  } else if (!second) {
    if (t.playing && t.position_valid) synced_position_ = std::max(t.position - seq.origin, 0.0);
    render(window->start, window->end, 0, block, sink);
    was_playing_ = true;
    last_window_valid_ = true;
    last_window_end_ = window->end;
  } else {
    render(window->start, window->end, 0, split, sink);
    // Held notes end at the loop point so that none rings into the next pass. Clearing
    // was_playing_ then keeps the second render from taking the return to 0 for a jump.
    end_all_slots(sink, to_offset(split));
    was_playing_ = false;
    last_window_valid_ = false;
    render(second->start, second->end, split, block - split, sink);
    was_playing_ = true;
    last_window_valid_ = true;
    last_window_end_ = second->end;
  }

  // Audition and sequence events were pushed in separate passes, so they are put in order only
  // once the block is complete.
  sort_block_events(sink.written());
  return sink.count();
}

}  // namespace vst3
