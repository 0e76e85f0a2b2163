#pragma once
// What a clip's reference melody is and how to align to it: the source (another
// vocal recording of the project, or one track of a MIDI file), the alignment
// settings and the pairings the user fixed by hand. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project_error.h"
#include "pitch/voices/alignment_error.h"
#include "pitch/voices/reference_alignment.h"

namespace ludmark {

struct ReferenceSource {
  struct Vocal {
    AssetId asset;  // an asset of the project, looked up by id when aligning
    friend bool operator==(const Vocal&, const Vocal&) = default;
  };
  // A MIDI file is not an asset of the project: it is named by its path and bytes.
  struct Midi {
    std::string path;
    std::optional<std::uint64_t> track;  // none chosen yet
    AssetFingerprint fingerprint;
    friend bool operator==(const Midi&, const Midi&) = default;
  };
  std::variant<Vocal, Midi> kind = Vocal{};
  friend bool operator==(const ReferenceSource&, const ReferenceSource&) = default;
};

// A recording note paired by hand with a reference note, or (none) left without one.
struct ManualMatch {
  std::uint64_t source_id = 0;
  std::optional<std::uint64_t> reference_id;
  friend bool operator==(const ManualMatch&, const ManualMatch&) = default;
};

struct ReferenceTrack {
  ReferenceSource source;
  pitch::AlignmentConfig settings;
  std::vector<ManualMatch> manual;  // in the order given

  // The settings' ranges: Invalid "strength or confidence outside 0..=1, or invalid
  // DTW limits".
  std::expected<void, pitch::AlignmentError> validate_settings() const {
    return settings.validate();
  }
  // The settings (Invalid with the alignment error's text), a MIDI source's path
  // and byte identity, then the manual matches against the clip's notes: the first
  // failure as ProjectError Invalid. [any thread]
  std::expected<void, ProjectError> validate(const pitch::NoteSequence& notes) const;
  friend bool operator==(const ReferenceTrack&, const ReferenceTrack&) = default;
};

// The reference equality that decides whether a saved alignment still holds and
// whether a clip's reference changed: two absent references are equal, absent
// and present differ; sources of different kinds differ, vocal sources compare
// asset ids, MIDI sources their paths component by component and the rest
// exactly; settings compare every number by value (a NaN equals nothing) and
// every flag; manual matches element by element in order. [any thread]
bool same_reference_source(const ReferenceSource& a, const ReferenceSource& b);
bool same_reference(const std::optional<ReferenceTrack>& a, const std::optional<ReferenceTrack>& b);

}  // namespace ludmark
