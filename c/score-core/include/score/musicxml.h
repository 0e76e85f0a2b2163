#pragma once
// The MusicXML 3.1 partwise text of a score, fixed to the character: element and
// attribute order, two-space indentation steps and line feeds only.

#include <cstdint>
#include <string>
#include <vector>

#include "score/timeline.h"

namespace score {

// One chord symbol written above staff 1 of a measure.
struct ScoreHarmony {
  std::uint64_t part_index = 0;
  std::uint64_t measure_index = 0;
  std::uint32_t offset = 0;  // ticks from the measure start, 0 = none
  Step root_step = Step::C;
  std::int8_t root_alter = 0;
  Step bass_step = Step::None;  // None: no bass
  std::int8_t bass_alter = 0;
  std::string kind;       // the MusicXML kind value, e.g. "major"
  std::string kind_text;  // shown for the kind
};

// Never fails. `hidden_harmonies` writes every harmony with print-object="no".
std::string write_musicxml(const ScoreTimeline& score, const std::vector<ScoreHarmony>& harmonies,
                           bool hidden_harmonies);

// The shortest decimal that reads back to the same 32-bit real, without a
// fraction for whole values (120, 92.5).
std::string tempo_text(float tempo);

}  // namespace score
