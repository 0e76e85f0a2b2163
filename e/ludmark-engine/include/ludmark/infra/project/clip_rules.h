#pragma once
// The rules that tie a clip to its asset and the project (Clip::create and
// Clip::validate are the clip's own), where a clip lies on the project clock with
// and without its harmony voices, and re-basing a clip's notes and edits onto a
// new analysis. Every failure is ProjectError Invalid. [any thread]

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "harmony/target_rules.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project_error.h"
#include "resample/time_map.h"

namespace ludmark {

// 1 to 255 bytes, not blank, no control character (below 32, 127 to 159):
// "name must contain 1 to 255 UTF-8 bytes".
std::expected<void, ProjectError> validate_clip_name(std::string_view name);

// Regions within the asset ("local tuning rules extend past the audio asset"),
// then the rules (the default ones when absent) and the regions' order as the
// target resolution checks them.
std::expected<void, ProjectError> check_local_tuning_rules(
    const TuningSettings& tuning, std::span<const harmony::TargetRegion> regions,
    std::uint64_t source_frames);

// [position, position + the map's render end converted from the asset rate to the
// project rate, rounding half up).
std::expected<resample::FrameSpan, ProjectError> voice_placement_extent(const Clip& clip,
                                                                        std::uint32_t asset_rate,
                                                                        std::uint32_t project_rate);
// The voice extent widened by the voices' earliest and latest offsets (converted
// the same way; the start stops at 0).
std::expected<resample::FrameSpan, ProjectError> harmony_placement_extent(
    const Clip& clip, std::uint32_t asset_rate, std::uint32_t project_rate);

// Moves the clip onto `new_notes`: unchanged when its notes (or, without any,
// `analysis_notes`) already equal them; otherwise every edited note must remain
// ("reanalysis would remove edited note NoteId(7)") and a drawn curve reaching
// outside its note's new range is cut to it. All or nothing.
std::expected<void, ProjectError> rebase_clip_notes(Clip& clip,
                                                    const pitch::NoteSequence* analysis_notes,
                                                    const pitch::NoteSequence& new_notes);

}  // namespace ludmark
