#pragma once
// The note sequence the preview player of the audio thread plays: built once
// from the session's notes and never changed after it is handed over.

#include <cstdint>
#include <memory>
#include <span>

#include "grumbolt/domain/note/editor_note.h"
#include "vst3/preview_hand_off.h"
#include "vst3/preview_player.h"

namespace grumbolt {

using PreviewScore = vst3::PreviewSequence;
using SharedScore = vst3::SharedPreviewSequence;

// Every note starts at its startMs and lasts at least 50 ms and 1/16 beat at
// `tempo` (20..300, 120 when not finite); channel 0, pitch 0..127, velocity
// 1..127; sorted by start, channel, pitch. [any thread, allocates]
PreviewScore build_preview_score(std::span<const EditorNote> notes, double tempo,
                                 std::uint64_t generation, double origin);

}  // namespace grumbolt
