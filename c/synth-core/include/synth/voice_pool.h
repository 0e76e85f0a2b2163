#pragma once
// The voices of one polyphonic instrument and the rules that decide which voice a new
// note takes, which voice a note-off releases, and how the sustain pedal and tagged
// holds keep released notes sounding. One generic component over each model's voice
// type; the model answers three questions about a voice (sounding, key-gated) and
// knows how to release and start one. Fixed size after construction: no operation
// allocates, so all of them are safe on the audio thread.

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "synth/adsr_law.h"
#include "synth/numeric.h"
#include "synth/velocity.h"

namespace synth {

// What a pool asks of a voice.
template <class V>
concept PoolVoice = requires(V& v, const V& cv) {
  { cv.sounding() } -> std::convertible_to<bool>;
  { cv.key_gated() } -> std::convertible_to<bool>;
  v.release();
};

// Why a released key may keep sounding.
struct HoldRecord {
  bool key_down = false;
  bool hold_tagged = false;
  std::uint8_t hold_tag = 0;
  friend bool operator==(const HoldRecord&, const HoldRecord&) = default;
};

// The modular host's steal choice: a voice index and its ordering key.
struct StealCandidate {
  std::size_t index = 0;
  std::uint64_t key = 0;
  friend bool operator==(const StealCandidate&, const StealCandidate&) = default;
};

// Voice and expression lanes: non-finite -> 0; lane 0 to -120..120, lanes 1..3 to 0..1.
inline std::array<float, 4> clamp_voice_lanes(std::array<float, 4> v) noexcept {
  for (std::size_t i = 0; i < 4; ++i) {
    float x = std::isfinite(v[i]) ? v[i] : 0.0f;
    v[i] = i == 0 ? std::clamp(x, -120.0f, 120.0f) : std::clamp(x, 0.0f, 1.0f);
  }
  return v;
}

enum class VoiceQueryKind : std::uint8_t { Newest, ByIndex, ByIdentity };
struct VoiceQuery {
  VoiceQueryKind kind = VoiceQueryKind::Newest;
  std::uint8_t index = 0;
  std::uint64_t identity = 0;
};

template <class Voice>
struct VoiceView {
  std::optional<std::uint64_t> identity;
  bool released = false;
  std::uint8_t index = 0;
  std::uint8_t note = 0;
  Voice* voice = nullptr;
};

template <class Voice>
class VoicePool {
 public:
  // Allocates the bookkeeping for `voices.size()` voices. [any thread]
  VoicePool(std::vector<Voice> voices, bool stack_repeated_notes)
      : voices_(std::move(voices)),
        notes_(voices_.size(), 0),
        identities_(voices_.size()),
        stamps_(voices_.size(), 0),
        holds_(voices_.size()),
        stack_repeated_notes_(stack_repeated_notes) {}

  // The modular bank's form: the voice count must equal the bookkeeping size it planned;
  // a mismatch is a broken invariant and aborts. [any thread]
  static VoicePool with_voices(std::vector<Voice> voices, std::size_t bookkeeping_count) {
    if (voices.size() != bookkeeping_count) {
      invariant_failure("voice pool: voice count differs from its bookkeeping size");
    }
    return VoicePool(std::move(voices), false);
  }

  std::size_t size() const noexcept { return voices_.size(); }
  Voice& voice(std::size_t i) noexcept { return voices_[i]; }
  const Voice& voice(std::size_t i) const noexcept { return voices_[i]; }
  std::span<Voice> voices() noexcept { return voices_; }
  std::span<const Voice> voices() const noexcept { return voices_; }
  std::span<const std::uint8_t> notes() const noexcept { return notes_; }
  std::span<const std::uint64_t> stamps() const noexcept { return stamps_; }
  std::span<const HoldRecord> holds() const noexcept { return holds_; }
  std::optional<std::uint64_t> identity(std::size_t i) const noexcept { return identities_[i]; }
  bool sustain() const noexcept { return sustain_; }
  bool stack_repeated_notes() const noexcept { return stack_repeated_notes_; }

  // The allocation and stealing rule: the newest voice of the same note (when allowed),
  // else the least recently started free voice, else the oldest released voice, else
  // the oldest voice. None only for an empty pool.
  std::optional<std::size_t> choose_voice(std::uint8_t note, bool reuse_same_note) const noexcept {
    std::optional<std::size_t> same, free, released, oldest;
    const bool by_note = reuse_same_note && !stack_repeated_notes_;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      const Voice& v = voices_[i];
      const std::uint64_t s = stamps_[i];
      if (!v.sounding()) {
        if (!free || s < stamps_[*free]) free = i;
        continue;
      }
      if (by_note && !identities_[i] && notes_[i] == note && (!same || s > stamps_[*same])) {
        same = i;
      }
      if (!v.key_gated() && (!released || s < stamps_[*released])) released = i;
      if (!oldest || s < stamps_[*oldest]) oldest = i;
    }
    if (same) return same;
    if (free) return free;
    if (released) return released;
    return oldest;
  }

  // Anonymous start: `start(voice)` starts the chosen voice with the model's arguments.
  // Returns the voice index taken.
  template <class Start>
  std::optional<std::size_t> note_on(std::uint8_t note, Start&& start) {
    const std::optional<std::size_t> i = choose_voice(note, true);
    if (!i) return std::nullopt;
    mark_start(*i, note, std::nullopt);
    start(voices_[*i]);
    return i;
  }

  // Releases the most recent held anonymous start of the note.
  void note_off(std::uint8_t note) noexcept {
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (identities_[i] || notes_[i] != note || !holds_[i].key_down) continue;
      if (!voices_[i].key_gated()) continue;
      if (!pick || stamps_[i] > stamps_[*pick]) pick = i;
    }
    if (!pick) return;
    holds_[*pick].key_down = false;
    holds_[*pick].hold_tagged = false;
    if (!sustain_) voices_[*pick].release();
  }

  // The piano's rule: every key-held anonymous voice of the note; `key_held(voice)`
  // says whether the piano voice is still key-held.
  template <class KeyHeld>
  void note_off_all(std::uint8_t note, KeyHeld&& key_held) {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (identities_[i] || notes_[i] != note || !key_held(voices_[i])) continue;
      if (!holds_[i].key_down) continue;
      holds_[i].key_down = false;
      holds_[i].hold_tagged = false;
      if (!sustain_) voices_[i].release();
    }
  }

  // Identified start: refused while a sounding voice carries the identity. `start(voice,
  // note, lanes)` starts the chosen voice with the clamped voice lanes.
  template <class Start>
  bool start_identified(std::uint64_t id, std::uint8_t note, const std::array<float, 4>& values,
                        Start&& start) {
    if (is_identity_active(id)) return false;
    const std::optional<std::size_t> i = choose_voice(note, false);
    if (!i) return false;
    const std::uint8_t n = std::min<std::uint8_t>(note, 127);
    mark_start(*i, n, id);
    start(voices_[*i], n, clamp_voice_lanes(values));
    last_started_ = *i;
    return true;
  }

  // As start_identified; a velocity whose step of 127 is 0 releases the identity
  // instead. After a start that sounds, `express(voice, lanes)` takes the clamped
  // expression lanes.
  template <class Start, class Express>
  bool start_identified_with_expression(std::uint64_t id, std::uint8_t note, float velocity,
                                        const std::array<float, 4>& values,
                                        const std::array<float, 4>& expression,
                                        std::uint8_t hold_tag, Start&& start, Express&& express) {
    if (midi_velocity(velocity) == 0) return release_identified(id, false, hold_tag);
    if (!start_identified(id, note, values, start)) return false;
    Voice& voice = voices_[last_started_];
    if (!voice.sounding()) return true;
    express(voice, clamp_voice_lanes(expression));
    return true;
  }

  // The first sounding voice of the identity takes the clamped lanes as the targets of
  // its first value set (`apply(voice, lanes)`); false when none sounds.
  template <class Apply>
  bool set_voice_values(std::uint64_t id, const std::array<float, 4>& values, Apply&& apply) {
    return set_voice_lanes(id, values, apply);
  }
  // As set_voice_values, for the second (expression) value set.
  template <class Apply>
  bool set_voice_expression(std::uint64_t id, const std::array<float, 4>& values, Apply&& apply) {
    return set_voice_lanes(id, values, apply);
  }

  // `apply(voice, lanes)` for the first sounding voice of the identity.
  template <class Apply>
  bool set_voice_lanes(std::uint64_t id, const std::array<float, 4>& values, Apply&& apply) {
    const std::optional<std::size_t> i = sounding_identity(id);
    if (!i) return false;
    apply(voices_[*i], clamp_voice_lanes(values));
    return true;
  }

  bool release_identified(std::uint64_t id, bool keep, std::uint8_t hold_tag) noexcept {
    const std::optional<std::size_t> i = sounding_identity(id);
    if (!i) return false;
    if (!voices_[*i].key_gated()) return true;
    HoldRecord& h = holds_[*i];
    if (h.key_down) {
      h.key_down = false;
      h.hold_tagged = keep;
      h.hold_tag = hold_tag;
      if (!keep && !sustain_) voices_[*i].release();
    }
    return true;
  }

  void set_sustain(bool down) noexcept {
    if (down == sustain_) return;
    sustain_ = down;
    if (down) return;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (!holds_[i].key_down && !holds_[i].hold_tagged && voices_[i].key_gated()) {
        voices_[i].release();
      }
    }
  }

  void release_hold_tag(std::uint8_t tag) noexcept {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      HoldRecord& h = holds_[i];
      if (!h.hold_tagged || h.hold_tag != tag) continue;
      h.hold_tagged = false;
      if (!sustain_ && !h.key_down && voices_[i].key_gated()) voices_[i].release();
    }
  }

  bool is_note_active(std::uint8_t note) const noexcept {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (!identities_[i] && notes_[i] == note && voices_[i].sounding()) return true;
    }
    return false;
  }
  bool is_identity_active(std::uint64_t id) const noexcept {
    return sounding_identity(id).has_value();
  }

  std::optional<VoiceView<Voice>> find_voice(const VoiceQuery& q) noexcept {
    std::optional<std::size_t> pick;
    switch (q.kind) {
      case VoiceQueryKind::Newest:
        for (std::size_t i = 0; i < voices_.size(); ++i) {
          if (voices_[i].sounding() && (!pick || stamps_[i] >= stamps_[*pick])) pick = i;
        }
        break;
      case VoiceQueryKind::ByIndex:
        if (q.index < voices_.size()) pick = q.index;
        break;
      case VoiceQueryKind::ByIdentity:
        pick = sounding_identity(q.identity);
        break;
    }
    if (!pick || !voices_[*pick].sounding()) return std::nullopt;
    Voice& v = voices_[*pick];
    return VoiceView<Voice>{identities_[*pick], !v.key_gated(), static_cast<std::uint8_t>(*pick),
                            notes_[*pick], &v};
  }

  std::span<const std::optional<std::uint64_t>> identities() const noexcept { return identities_; }
  std::uint64_t clock() const noexcept { return clock_; }

  // Every bookkeeping array as long as the voice array.
  bool bookkeeping_matches() const noexcept {
    const std::size_t n = voices_.size();
    return notes_.size() == n && identities_.size() == n && stamps_.size() == n &&
           holds_.size() == n;
  }

  // The checkpoint copy from an equally shaped twin: `copy(voice, twin_voice)` copies one
  // voice's state and answers false when it refuses. Shape mismatches and refusals are
  // broken invariants and abort. [audio thread]
  template <class CopyVoice>
  void copy_state_from(const VoicePool& twin, CopyVoice&& copy) {
    if (voices_.size() != twin.voices_.size()) {
      count_mismatch("checkpoint voice counts must match", voices_.size(), twin.voices_.size());
    }
    if (!bookkeeping_matches() || !twin.bookkeeping_matches()) {
      invariant_failure("checkpoint bookkeeping must match the voice count");
    }
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (!copy(voices_[i], twin.voices_[i])) {
        invariant_failure("all voices admitted before copying any state");
      }
    }
    std::copy(twin.notes_.begin(), twin.notes_.end(), notes_.begin());
    std::copy(twin.identities_.begin(), twin.identities_.end(), identities_.begin());
    std::copy(twin.stamps_.begin(), twin.stamps_.end(), stamps_.begin());
    clock_ = twin.clock_;
    stack_repeated_notes_ = twin.stack_repeated_notes_;
    std::copy(twin.holds_.begin(), twin.holds_.end(), holds_.begin());
    sustain_ = twin.sustain_;
  }

  // An equality assertion: the message with both sides.
  [[noreturn]] static void count_mismatch(const char* message, std::size_t left,
                                          std::size_t right) noexcept {
    char text[160];
    std::snprintf(text, sizeof text, "%s (left: %zu, right: %zu)", message, left, right);
    invariant_failure(text);
  }

  // Every hold record cleared and the pedal up, nothing released (a model's stop).
  void clear_holds() noexcept {
    for (HoldRecord& h : holds_) h = {};
    sustain_ = false;
  }

  void release_all() noexcept {
    for (HoldRecord& h : holds_) h = {};
    sustain_ = false;
    for (Voice& v : voices_) {
      if (v.key_gated()) v.release();
    }
  }

  // The bookkeeping back to the constructed state; the model then resets each voice.
  void clear() noexcept {
    clock_ = 0;
    std::fill(notes_.begin(), notes_.end(), std::uint8_t{0});
    std::fill(identities_.begin(), identities_.end(), std::nullopt);
    std::fill(stamps_.begin(), stamps_.end(), std::uint64_t{0});
    std::fill(holds_.begin(), holds_.end(), HoldRecord{});
    sustain_ = false;
  }

  // The modular host's routing choice: among busy voices (envelope stage not idle, or
  // the source still sounding) the one with the greatest ordering key, starting from
  // `start`; equal keys go to the later voice. `busy(voice)` answers for one voice. A
  // voice beyond the key list is a broken invariant.
  template <class Busy>
  static std::optional<StealCandidate> steal_candidate(std::span<const Voice> voices,
                                                       std::span<const std::uint64_t> keys,
                                                       std::optional<StealCandidate> start,
                                                       Busy&& busy) {
    std::optional<StealCandidate> best = start;
    for (std::size_t i = 0; i < voices.size(); ++i) {
      if (i >= keys.size()) invariant_failure("voice pool: voice index past the ordering keys");
      if (!busy(voices[i])) continue;
      if (!best || keys[i] >= best->key) best = StealCandidate{i, keys[i]};
    }
    return best;
  }

 private:
  void mark_start(std::size_t i, std::uint8_t note, std::optional<std::uint64_t> id) noexcept {
    ++clock_;
    stamps_[i] = clock_;
    notes_[i] = note;
    identities_[i] = id;
    holds_[i].key_down = true;
    holds_[i].hold_tagged = false;
  }
  std::optional<std::size_t> sounding_identity(std::uint64_t id) const noexcept {
    for (std::size_t i = 0; i < voices_.size(); ++i) {
      if (identities_[i] == id && voices_[i].sounding()) return i;
    }
    return std::nullopt;
  }

  std::vector<Voice> voices_;
  std::vector<std::uint8_t> notes_;
  std::vector<std::optional<std::uint64_t>> identities_;
  std::vector<std::uint64_t> stamps_;
  std::vector<HoldRecord> holds_;
  std::uint64_t clock_ = 0;
  std::size_t last_started_ = 0;
  bool stack_repeated_notes_ = false;
  bool sustain_ = false;
};

// A voice is busy for the modular host's steal choice when its envelope is not idle or
// its source still sounds.
inline bool envelope_or_source_busy(const AdsrLaw& envelope, bool source_sounding) noexcept {
  return envelope.stage() != AdsrStage::Idle || source_sounding;
}

}  // namespace synth
