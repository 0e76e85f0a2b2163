#pragma once
// The project as a MusicXML document or a PDF score, each with the project's chord
// labels placed as chord symbols in the score's measures. The engine returns text
// and bytes; the caller writes the file. [any thread, allocates]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovrel/domain/notation.h"
#include "dovrel/domain/project.h"
#include "engrave/staff/page.h"
#include "score/musicxml.h"

namespace dovrel {

// Never fails; chords that cannot be read or placed are left out. `program` is the
// 0-based MIDI program of the part.
std::string export_musicxml(const Project& project, std::uint8_t program, bool show_chords);

// The renderer's error unchanged on failure. The score is engraved and written a page
// at a time; `progress` hears the fraction done (0..1) after each page, on the calling
// thread.
std::expected<std::vector<std::uint8_t>, std::string> export_pdf(
    const Project& project, bool include_chords,
    const std::function<void(float fraction)>& progress = {});

struct ChordRoot {
  score::Step step = score::Step::C;
  std::int8_t alter = 0;
  std::string_view rest;  // after the letter and its one accidental
};
// A root letter (either case) with an optional "#", "♯", "b" or "♭", after trimming.
std::optional<ChordRoot> parse_chord_root(std::string_view text);

// The chord symbol of a label placed at `start`, or none.
std::optional<score::ScoreHarmony> chord_harmony(const ScoreLayout& layout, std::string_view label,
                                                 std::uint64_t start);

// The labels of the placeable chords, by measure then offset (list order among equals).
std::vector<engrave::ChordLabel> pdf_chord_labels(const Project& project,
                                                  const ScoreLayout& layout);

}  // namespace dovrel
