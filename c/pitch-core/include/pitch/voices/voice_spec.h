#pragma once
// A harmony voice of a clip: an extra vocal line made from the lead recording,
// whose notes follow the lead's by a mode (a fixed interval, scale degrees, a
// chord progression, a MIDI guide, a mirror around a pivot, or unison), with its
// detune, random variation, formant shift and mix.

#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

#include "base/uuid.h"
#include "harmony/chord_symbol.h"
#include "harmony/scale.h"
#include "mix/stem_mix.h"
#include "pitch/voices/harmony_render_error.h"
#include "pitch/voices/midi_guide.h"

namespace pitch {

struct VoiceMode {
  struct Fixed {
    std::int8_t semitones = 0;  // -24..=24, 0 allowed
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  struct Diatonic {
    harmony::Scale scale;
    std::int8_t degrees = 0;  // nonzero, -14..=14
    friend bool operator==(const Diatonic&, const Diatonic&) = default;
  };
  struct Chord {
    std::vector<harmony::ChordRegion> progression;  // ordered, non-empty, disjoint spans
    std::int8_t preferred_semitones = 0;            // nonzero, -24..=24: the register
    friend bool operator==(const Chord&, const Chord&) = default;
  };
  struct Midi {
    std::vector<MidiGuideNote> notes;  // ordered, non-empty, disjoint spans
    friend bool operator==(const Midi&, const Midi&) = default;
  };
  struct Contrary {
    harmony::Scale scale;
    std::uint8_t pivot = 0;  // the MIDI note the lead is mirrored around
    friend bool operator==(const Contrary&, const Contrary&) = default;
  };
  struct DoubleTrack {
    friend bool operator==(const DoubleTrack&, const DoubleTrack&) = default;
  };

  std::variant<Fixed, Diatonic, Chord, Midi, Contrary, DoubleTrack> rule = DoubleTrack{};

  friend bool operator==(const VoiceMode&, const VoiceMode&) = default;
};

struct VoiceSettings {
  float fine_cents = 0.0f;                 // -100..=100, detune of every target
  std::int64_t offset_frames = 0;          // placement of the rendered voice on the clip
  float pitch_jitter_cents = 0.0f;         // 0..=100, largest random deviation of a note
  std::uint32_t timing_jitter_frames = 0;  // largest random onset shift of a note
  std::uint64_t seed = 0;                  // of the random variation
  float formant_semitones = 0.0f;          // -12..=12
  mix::StemMix mix;

  friend bool operator==(const VoiceSettings&, const VoiceSettings&) = default;
};

struct VoiceSpec {
  std::uint64_t id = 0;  // seeds the variation together with the seed
  base::Uuid asset;      // the asset whose recording the voice is made from
  VoiceMode mode;
  VoiceSettings settings;

  // The mix (Mix), then detune, variation and formant ranges, then the mode's rule
  // (Invalid with the rule's text). [any thread]
  std::expected<void, HarmonyRenderError> validate() const;

  friend bool operator==(const VoiceSpec&, const VoiceSpec&) = default;
};

}  // namespace pitch
