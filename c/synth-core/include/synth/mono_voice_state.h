#pragma once
// The monophonic form of a modular instrument: one voice and the table of notes being
// held. After every note event the state re-evaluates which held note should sound
// under the note priority, and starts, retargets (legato, glide) or releases the one
// voice. No allocation after construction. [audio thread]

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include "synth/held_note_list.h"
#include "synth/performance_controls.h"
#include "synth/performance_smoothers.h"
#include "synth/velocity.h"
#include "synth/voice_pool.h"

namespace synth {

// How the one voice is started on a held note.
struct MonoVoiceStart {
  std::optional<std::array<float, 4>> values;  // voice values, when the note carried them
  float detune = 0.0f;                         // cents
  float velocity = 0.0f;
  std::uint8_t note = 0;
  bool legato = false;         // keep the envelopes running
  bool overlapping = false;    // the previous note was still held
  bool keep_velocity = false;  // keep the first note's velocity
};

// What the monophonic state asks of its voice.
template <class V>
concept MonoVoice = requires(V& v, const V& cv, const MonoVoiceStart& s, const MonoControls& m) {
  { cv.sounding() } -> std::convertible_to<bool>;
  { cv.key_gated() } -> std::convertible_to<bool>;
  { cv.fading() } -> std::convertible_to<bool>;
  v.release();  // gate cleared, envelope to release
  v.start(s);
  v.configure_glide(m);
  { v.smoothers() } -> std::same_as<PerformanceSmoothers&>;
};

// An identified start: voice values, id, detune (cents), velocity 0..1, note.
struct IdentifiedStart {
  std::array<float, 4> values{};
  std::uint64_t id = 0;
  float detune = 0.0f;
  float velocity = 0.0f;
  std::uint8_t note = 0;
};

// Rise and fall usable for the law: 1 within 0..1e9, any law but 0 and 1 within
// 0.01..60000.
inline bool mono_controls_usable(const MonoControls& c) noexcept {
  if (c.glide_law == GlideLaw::Off) return true;
  if (c.glide_law == GlideLaw::Linear) return linear_glide_rates_valid(c.rise, c.fall);
  return exponential_glide_rates_valid(c.rise, c.fall);
}

template <MonoVoice Voice>
class MonoVoiceState {
 public:
  using Held = HeldNoteList<std::array<float, 4>>;  // per-note state: the expression values

  // Unusable controls become law off with the default bytes (rise and fall kept).
  MonoVoiceState(Voice voice, MonoControls controls) : voice_(std::move(voice)) {
    if (!mono_controls_usable(controls)) {
      const MonoControls d;
      controls.glide_law = GlideLaw::Off;
      controls.legato = d.legato;
      controls.legato_velocity = d.legato_velocity;
      controls.glide_application = d.glide_application;
      controls.note_priority = d.note_priority;
    }
    controls_ = controls;
    voice_.configure_glide(controls_);
  }

  Voice& voice() noexcept { return voice_; }
  const Voice& voice() const noexcept { return voice_; }
  const MonoControls& controls() const noexcept { return controls_; }
  const std::optional<NoteIdentity>& current() const noexcept { return current_; }
  std::uint8_t current_note() const noexcept { return current_note_; }
  const Held& held() const noexcept { return held_; }
  bool sustain() const noexcept { return sustain_; }

  bool note_on(std::uint8_t note, float detune, float velocity) noexcept {
    const std::uint8_t n = std::min<std::uint8_t>(note, 127);
    const NoteIdentity id = NoteIdentity::by_note(n);
    if (midi_velocity(velocity) == 0) return release(id, false, 0);
    const bool was = was_sounding();
    HeldNotePayload p{0, {}, detune, velocity, n};
    if (!held_.press(id, p, {})) return false;
    reevaluate(id, was);
    return true;
  }

  bool start_identified(const IdentifiedStart& e, const std::array<float, 4>& expression) noexcept {
    const NoteIdentity id = NoteIdentity::identified(e.id);
    if (midi_velocity(e.velocity) == 0) return release(id, false, 0);
    if (held_.find(id) || (current_ == id && voice_.sounding())) return false;
    const bool was = was_sounding();
    HeldNotePayload p{1, clamp_voice_lanes(e.values), e.detune, e.velocity,
                      std::min<std::uint8_t>(e.note, 127)};
    if (!held_.press(id, p, clamp_voice_lanes(expression))) return false;
    reevaluate(id, was);
    return true;
  }

  // Finds the held entry; a released entry stays while the pedal is down or `keep`
  // holds it under `hold_tag`.
  bool release(const NoteIdentity& id, bool keep, std::uint8_t hold_tag) noexcept {
    const bool was = was_sounding();
    if (!held_.find(id)) return current_ == id && voice_.sounding();
    held_.release(id, sustain_, keep ? 1 : 0, hold_tag);
    reevaluate(std::nullopt, was);
    return true;
  }

  void set_sustain(bool down) noexcept {
    if (down == sustain_) return;
    const bool was = was_sounding();
    sustain_ = down;
    if (down) return;
    held_.purge();
    reevaluate(std::nullopt, was);
  }

  void release_hold_tag(std::uint8_t tag) noexcept {
    const bool was = was_sounding();
    held_.release_latch(tag, sustain_);
    reevaluate(std::nullopt, was);
  }

  bool set_voice_values(std::uint64_t id, const std::array<float, 4>& values) noexcept {
    return set_lanes(id, values, false);
  }
  bool set_voice_expression(std::uint64_t id, const std::array<float, 4>& values) noexcept {
    return set_lanes(id, values, true);
  }

  void set_controls(const MonoControls& c) noexcept {
    if (!mono_controls_usable(c)) return;
    const bool was = was_sounding();
    controls_ = c;
    voice_.configure_glide(controls_);
    reevaluate(std::nullopt, was);
  }

  // The held note under the priority takes the voice; no note left releases it.
  void reevaluate(const std::optional<NoteIdentity>& trigger, bool was_sounding) noexcept {
    const auto choice = held_.select(controls_.note_priority);
    if (!choice) {
      if (voice_.sounding() && voice_.key_gated() && !voice_.fading()) voice_.release();
      return;
    }
    const Held::Entry& e = choice->entry;
    if (current_ == e.identity && !(trigger && *trigger == e.identity)) return;
    MonoVoiceStart s;
    if (e.payload.state == 1) s.values = e.payload.values;
    s.detune = e.payload.detune;
    s.velocity = e.payload.velocity;
    s.note = e.payload.note;
    s.legato = was_sounding && controls_.legato != 0;
    s.overlapping = was_sounding;
    s.keep_velocity = s.legato && controls_.legato_velocity == 0;
    voice_.start(s);
    voice_.smoothers().set_expression_now(e.per_note);
    current_ = e.identity;
    current_note_ = e.payload.note;
  }

  // The bank's release of everything: the table emptied, the pedal up, the voice
  // released when key-gated.
  void release_all() noexcept {
    held_.clear();
    sustain_ = false;
    if (voice_.sounding() && voice_.key_gated() && !voice_.fading()) voice_.release();
  }

  // The playing note was still held when the event came.
  bool was_sounding() const noexcept {
    if (!voice_.sounding() || !voice_.key_gated() || voice_.fading() || !current_) return false;
    return held_.find(*current_).has_value();
  }

  // Everything but the voice, from a twin (the voice is copied by the caller).
  void copy_bookkeeping_from(const MonoVoiceState& twin) noexcept {
    held_ = twin.held_;
    current_ = twin.current_;
    current_note_ = twin.current_note_;
    controls_ = twin.controls_;
    sustain_ = twin.sustain_;
  }

 private:
  bool set_lanes(std::uint64_t id, const std::array<float, 4>& values, bool expression) noexcept {
    const NoteIdentity identity = NoteIdentity::identified(id);
    const std::array<float, 4> lanes = clamp_voice_lanes(values);
    const std::optional<std::size_t> slot = held_.find(identity);
    if (slot) {
      Held::Entry& e = held_.at(*slot);
      if (e.empty()) invariant_failure("occupied");
      if (expression) {
        e.per_note = lanes;
      } else {
        e.payload.values = lanes;
        e.payload.state = 1;
      }
    }
    const bool playing = current_ == identity;
    if (playing && (slot || voice_.sounding())) {
      PerformanceSmoothers& s = voice_.smoothers();
      for (std::size_t i = 0; i < 4; ++i) (expression ? s.second : s.first)[i].target = lanes[i];
      if (expression) {
        s.expression_present =
            std::any_of(lanes.begin(), lanes.end(), [](float x) { return x != 0.0f; });
      }
    }
    if (slot) return true;
    return playing && voice_.sounding();
  }

  Voice voice_;
  MonoControls controls_;
  std::optional<NoteIdentity> current_;
  Held held_;
  bool sustain_ = false;
  std::uint8_t current_note_ = 0;
};

}  // namespace synth
