#pragma once
// The modular host's voices: one monophonic voice with its held-note state, or a pool of
// polyphonic voices. The single place where the host's operations split by play mode.
// Also the copies staged block rendering rests on: a checkpoint twin's whole voice
// state, and the cold frame that keeps the sounding voices in full and only the
// transport window of the silent ones. Only construction allocates. [audio thread]

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dsp/invariant.h"
#include "dsp/memory/resources.h"
#include "synth/adsr_law.h"
#include "synth/mono_voice_state.h"
#include "synth/performance_controls.h"
#include "synth/voice_pool.h"

namespace synth {

// A copy between a state and its checkpoint twin whose shapes, modes or held resources
// differ.
struct Incompatible {
  friend bool operator==(const Incompatible&, const Incompatible&) = default;
};
inline std::string debug_text(const Incompatible&) {
  return "Incompatible";
}

// A voice's musical position: the frame in its internal (oversampled) samples.
struct TransportWindow {
  unsigned __int128 frame_position = 0;
  double beat_position = 0.0;
  double tempo = 120.0;  // beats per minute
  double internal_rate = 48000.0;
  std::uint64_t playing = 0;
  friend bool operator==(const TransportWindow&, const TransportWindow&) = default;
};

// The host's transport, in output frames.
struct TransportRecord {
  unsigned __int128 frame_position = 0;
  double beats = 0.0;
  double tempo = 120.0;
  double sample_rate = 48000.0;
  std::uint64_t playing = 0;
};

// Render quality 0, 1, 2 oversamples by 1, 2, 4. Validation refuses a higher quality, so
// one reaching here is a broken invariant: no stage reads past the table.
constexpr std::uint32_t oversampling_factor(std::uint8_t render_quality) noexcept {
  constexpr std::array<std::uint32_t, 3> kFactors{1, 2, 4};
  if (render_quality >= kFactors.size())
    dsp::invariant_failure("render quality within the factor table");
  return kFactors[render_quality];
}

// The window of a voice oversampling by `factor`. A position whose scaled value passes
// 128 bits restarts at 0 and carries the unscaled position into the beats instead.
inline void apply_transport(TransportWindow& w, const TransportRecord& t,
                            std::uint32_t factor) noexcept {
  const unsigned __int128 f = factor;
  const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
  if (f != 0 && t.frame_position > max / f) {
    w.frame_position = 0;
    w.beat_position =
        t.beats + static_cast<double>(t.frame_position) * t.tempo / (60.0 * t.sample_rate);
  } else {
    w.frame_position = t.frame_position * f;
    w.beat_position = t.beats;
  }
  w.tempo = t.tempo;
  w.internal_rate = static_cast<double>(factor) * t.sample_rate;
  w.playing = t.playing;
}

// The per-voice values the host broadcasts to every voice.
struct VoiceBroadcastState {
  std::array<float, 4> envelope_copy{};  // attack ms, decay ms, sustain, release ms
  std::array<float, 2> level_copy{};     // velocity amount, voice gain
  float velocity_amount = 1.0f;
  float voice_gain = 0.5f;
  std::array<float, 4> expression{};
  std::array<float, 4> expression_lanes_32{};
  std::array<double, 4> expression_lanes_64{};
};

// What the bank asks of a modular voice beyond what the pool and the monophonic state ask.
template <class V>
concept BankVoice = PoolVoice<V> && MonoVoice<V> && requires(V& v, const V& cv) {
  { v.copy_state_from(cv) } -> std::convertible_to<bool>;  // false: a different program
  { cv.same_topology(cv) } -> std::convertible_to<bool>;   // program, resources, both rates
  { v.transport() } -> std::same_as<TransportWindow&>;
  { cv.transport() } -> std::same_as<const TransportWindow&>;
  { cv.oversampling_factor() } -> std::convertible_to<std::uint32_t>;
  { v.envelope() } -> std::same_as<AdsrLaw&>;
  { v.broadcast_state() } -> std::same_as<VoiceBroadcastState&>;
};

// Takes one more counted reference on a shared program; the count never passes
// 2^63 - 1 (reaching it is a broken invariant). [any thread]
inline void retain_shared_reference(std::atomic<std::uint64_t>& count) noexcept {
  std::uint64_t seen = count.load(std::memory_order_relaxed);
  do {
    if (seen >= (std::uint64_t{1} << 63) - 1) {
      invariant_failure("shared strong-reference count overflow");
    }
  } while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_relaxed));
}

// One voice takes the sanitized settings: times and sustain change, stage and level stay.
template <BankVoice Voice>
void apply_voice_settings_to(Voice& v, const PatchVoiceSettings& s) noexcept {
  VoiceBroadcastState& b = v.broadcast_state();
  b.envelope_copy = {s.attack_ms, s.decay_ms, s.sustain, s.release_ms};
  b.level_copy = {s.velocity_amount, s.voice_gain};
  AdsrControls controls = b.envelope_copy;
  v.envelope().reconfigure(controls);
  if (std::isfinite(s.voice_gain)) b.voice_gain = s.voice_gain;
  if (std::isfinite(s.velocity_amount)) b.velocity_amount = s.velocity_amount;
}

// One voice takes the four expression inputs; a non-finite lane leaves its inputs.
template <BankVoice Voice>
void apply_expression_to(Voice& v, const std::array<float, 4>& e) noexcept {
  VoiceBroadcastState& b = v.broadcast_state();
  b.expression = e;
  for (std::size_t j = 0; j < 4; ++j) {
    if (!std::isfinite(e[j])) continue;
    b.expression_lanes_32[j] = e[j];
    b.expression_lanes_64[j] = static_cast<double>(e[j]);
  }
}

enum class BankMode : std::uint8_t { Mono, Poly };

// What the host's build step asks for. Poly: the voice count and the sizes of the pool's
// bookkeeping arrays (notes, identities, stamps, holds), all equal to the count.
struct BankSpec {
  BankMode mode = BankMode::Poly;
  std::uint64_t voice_count = 0;
  std::array<std::uint64_t, 4> bookkeeping{};
  MonoControls mono;

  static BankSpec poly(std::uint64_t n) { return {BankMode::Poly, n, {n, n, n, n}, {}}; }
  static BankSpec monophonic(const MonoControls& c) { return {BankMode::Mono, 1, {}, c}; }
};

template <BankVoice Voice>
class VoiceBank;

// The staging pass's copy: a twin bank of the same topology and which voices sounded.
template <BankVoice Voice>
struct ColdFrame {
  VoiceBank<Voice> twin;
  std::array<bool, 64> sounding{};
  bool copy_windows = false;
};

template <BankVoice Voice>
class VoiceBank {
 public:
  using Mono = MonoVoiceState<Voice>;
  static constexpr std::size_t kMaxVoices = 64;

  // `build(i)` makes voice i. The monophonic form takes one more reference on the shared
  // program when given its count. [worker]
  template <class Build>
  static VoiceBank create(const BankSpec& spec, Build&& build,
                          std::atomic<std::uint64_t>* program_references = nullptr) {
    if (spec.mode == BankMode::Mono) {
      if (program_references != nullptr) retain_shared_reference(*program_references);
      return VoiceBank(std::make_unique<Mono>(build(std::size_t{0}), spec.mono));
    }
    std::vector<Voice> voices;
    voices.reserve(static_cast<std::size_t>(spec.voice_count));
    for (std::size_t i = 0; i < spec.voice_count; ++i) voices.push_back(build(i));
    return VoiceBank(VoicePool<Voice>::with_voices(std::move(voices),
                                                   static_cast<std::size_t>(spec.bookkeeping[0])));
  }

  // The storage a bank built from this `BankSpec` holds. [any thread]
  static std::expected<dsp::StorageSize, dsp::StorageLayoutError> storage_size(
      const BankSpec& spec) noexcept {
    if (spec.mode == BankMode::Mono) return dsp::StorageSize{sizeof(Mono), 1};
    const std::array<std::uint64_t, 5> counts{spec.voice_count, spec.bookkeeping[0],
                                              spec.bookkeeping[1], spec.bookkeeping[2],
                                              spec.bookkeeping[3]};
    const std::array<std::uint64_t, 5> sizes{sizeof(Voice), sizeof(std::uint8_t),
                                             sizeof(std::optional<std::uint64_t>),
                                             sizeof(std::uint64_t), sizeof(HoldRecord)};
    dsp::StorageSize total;
    for (std::size_t i = 0; i < 5; ++i) {
      std::uint64_t bytes = 0;
      if (__builtin_mul_overflow(counts[i], sizes[i], &bytes) ||
          __builtin_add_overflow(total.bytes, bytes, &total.bytes)) {
        return std::unexpected(dsp::StorageLayoutError::CapacityOverflow);
      }
      total.allocations += bytes != 0;
    }
    return total;
  }

  bool is_mono() const noexcept { return std::holds_alternative<std::unique_ptr<Mono>>(bank_); }
  Mono& mono() noexcept { return *std::get<std::unique_ptr<Mono>>(bank_); }
  const Mono& mono() const noexcept { return *std::get<std::unique_ptr<Mono>>(bank_); }
  VoicePool<Voice>& pool() noexcept { return std::get<VoicePool<Voice>>(bank_); }
  const VoicePool<Voice>& pool() const noexcept { return std::get<VoicePool<Voice>>(bank_); }
  std::size_t voice_count() const noexcept { return is_mono() ? 1 : pool().size(); }
  Voice& voice(std::size_t i) noexcept { return is_mono() ? mono().voice() : pool().voice(i); }
  const Voice& voice(std::size_t i) const noexcept {
    return is_mono() ? mono().voice() : pool().voice(i);
  }

  // Same topology as a twin: mode, voice count, bookkeeping lengths and every voice.
  bool matches(const VoiceBank& other) const noexcept {
    if (is_mono() != other.is_mono()) return false;
    if (is_mono()) return mono().voice().same_topology(other.mono().voice());
    const VoicePool<Voice>& a = pool();
    const VoicePool<Voice>& b = other.pool();
    if (a.size() != b.size() || !a.bookkeeping_matches() || !b.bookkeeping_matches()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!a.voice(i).same_topology(b.voice(i))) return false;
    }
    return true;
  }

  // The whole voice state of a checkpoint twin into this bank.
  void copy_state_from(const VoiceBank& twin) noexcept {
    if (is_mono() != twin.is_mono()) invariant_failure("checkpoint bank modes must match");
    if (is_mono()) {
      if (!mono().voice().copy_state_from(twin.mono().voice())) {
        invariant_failure("all voices admitted before copying any state");
      }
      mono().copy_bookkeeping_from(twin.mono());
      return;
    }
    pool().copy_state_from(twin.pool(),
                           [](Voice& v, const Voice& t) { return v.copy_state_from(t); });
  }

  // The sounding voices in full into the frame's twin, the silent ones' windows only
  // when `copy_windows`.
  void capture_cold_frame(VoiceBank& twin, std::array<bool, 64>& sounding,
                          bool copy_windows) noexcept {
    check_frame(twin);
    for (std::size_t i = 0; i < voice_count(); ++i) {
      Voice& v = voice(i);
      Voice& t = twin.voice(i);
      sounding[i] = v.sounding();
      if (sounding[i]) {
        if (!t.copy_state_from(v)) invariant_failure("private frame twins retain exact resources");
      } else if (copy_windows) {
        t.transport() = v.transport();
      }
    }
  }
  void capture_cold_frame(ColdFrame<Voice>& frame) noexcept {
    capture_cold_frame(frame.twin, frame.sounding, frame.copy_windows);
  }

  // The frame's twin back: the flagged voices in full, the others' windows only when
  // `copy_windows`.
  void restore_cold_frame(const VoiceBank& twin, const std::array<bool, 64>& sounding,
                          bool copy_windows) noexcept {
    check_frame(twin);
    for (std::size_t i = 0; i < voice_count(); ++i) {
      Voice& v = voice(i);
      const Voice& t = twin.voice(i);
      if (sounding[i]) {
        if (!v.copy_state_from(t)) invariant_failure("private frame twins retain exact resources");
      } else if (copy_windows) {
        v.transport() = t.transport();
      }
    }
  }
  void restore_cold_frame(const ColdFrame<Voice>& frame) noexcept {
    restore_cold_frame(frame.twin, frame.sounding, frame.copy_windows);
  }

  void set_transport(const TransportRecord& t) noexcept {
    for (std::size_t i = 0; i < voice_count(); ++i) {
      Voice& v = voice(i);
      apply_transport(v.transport(), t, v.oversampling_factor());
    }
  }

  void release_all() noexcept {
    if (is_mono()) {
      mono().release_all();
    } else {
      pool().release_all();
    }
  }

  void release_hold_tag(std::uint8_t tag) noexcept {
    if (is_mono()) {
      mono().release_hold_tag(tag);
    } else {
      pool().release_hold_tag(tag);
    }
  }

  bool is_note_active(std::uint8_t note) const noexcept {
    if (!is_mono()) return pool().is_note_active(note);
    const Mono& m = mono();
    return m.current() && !m.current()->is_identified() && m.current_note() == note &&
           m.voice().sounding();
  }

  bool is_identity_active(std::uint64_t id) const noexcept {
    if (!is_mono()) return pool().is_identity_active(id);
    const Mono& m = mono();
    const NoteIdentity identity = NoteIdentity::identified(id);
    return m.held().find(identity).has_value() || (m.current() == identity && m.voice().sounding());
  }

  std::optional<VoiceView<Voice>> find_voice(const VoiceQuery& q) noexcept {
    if (!is_mono()) return pool().find_voice(q);
    Mono& m = mono();
    if (!m.voice().sounding() || !m.current()) return std::nullopt;
    const NoteIdentity& c = *m.current();
    bool hit = false;
    switch (q.kind) {
      case VoiceQueryKind::Newest:
        hit = true;
        break;
      case VoiceQueryKind::ByIndex:
        hit = q.index == 0;
        break;
      case VoiceQueryKind::ByIdentity:
        hit = c == NoteIdentity::identified(q.identity);
        break;
    }
    if (!hit) return std::nullopt;
    std::optional<std::uint64_t> id;
    if (c.is_identified()) id = c.id;
    Voice& v = m.voice();
    return VoiceView<Voice>{id, !v.key_gated() || v.fading(), 0, m.current_note(), &v};
  }

  // Voice i takes record i; too few records is a broken invariant.
  template <class Record>
  void install_voice_mappings(std::span<const Record> records) {
    for (std::size_t i = 0; i < voice_count(); ++i) {
      if (i >= records.size()) invariant_failure("preflighted mapping voice");
      voice(i).install_mapping(records[i]);
    }
  }

  // Every voice still fits its prepared record of the plan; the first misfit answers
  // false. A plan without records is a broken invariant.
  template <class Record, class Plan>
  bool mapping_matches(std::span<const Record> records, const Plan& plan) const {
    if (records.empty()) invariant_failure("mapping plan without prepared records");
    for (std::size_t i = 0; i < voice_count(); ++i) {
      if (i >= records.size() || !voice(i).mapping_matches(records[i], plan)) return false;
    }
    return true;
  }

  // Every voice takes the sanitized patch voice settings.
  void apply_voice_settings(const PatchVoiceSettings& s) noexcept {
    for (std::size_t i = 0; i < voice_count(); ++i) apply_voice_settings_to(voice(i), s);
  }
  // Every voice takes the four expression inputs.
  void apply_expression(const std::array<float, 4>& e) noexcept {
    for (std::size_t i = 0; i < voice_count(); ++i) apply_expression_to(voice(i), e);
  }

 private:
  explicit VoiceBank(std::unique_ptr<Mono> m) : bank_(std::move(m)) {}
  explicit VoiceBank(VoicePool<Voice> p) : bank_(std::move(p)) {}

  void check_frame(const VoiceBank& twin) const noexcept {
    if (is_mono() != twin.is_mono()) {
      invariant_failure(
          "internal error: entered unreachable code: cold frame twins retain one bank topology");
    }
    if (voice_count() != twin.voice_count()) {
      VoicePool<Voice>::count_mismatch("cold frame voice counts", voice_count(),
                                       twin.voice_count());
    }
    if (voice_count() > kMaxVoices) invariant_failure("cold frame of more than 64 voices");
  }

  std::variant<std::unique_ptr<Mono>, VoicePool<Voice>> bank_;
};

}  // namespace synth
