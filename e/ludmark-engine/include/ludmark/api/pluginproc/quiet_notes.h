#pragma once
// Removing the notes of an imported vocal that are too quiet to be sung: a
// note's level is the RMS of the take over its frames, and a note well below
// the loud end of the take's notes is breath or bleed, not singing. [worker]

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project/session.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// The RMS of every channel's samples over frames [min(start, n), min(end, n));
// 0 for an empty span.
float note_rms(const pcm::AudioBuffer& audio, std::uint64_t start, std::uint64_t end) noexcept;

// 0.004 times the 98th-percentile level of the levels above 0.00001, at least
// 0.0012; nothing when no level is above 0.00001.
std::optional<float> quiet_note_threshold(std::vector<float> levels);

// The asset's analysis without its notes below the threshold, installed at the
// session's revision. Nothing happens without an analysis, without notes, when
// the take cannot be decoded or when no note is audible; the install's outcome
// is not looked at.
void drop_quiet_notes(RenderRuntime& runtime, PitchEngine& session, const AssetId& asset,
                      const pcm::CancelToken& cancel);

}  // namespace ludmark
