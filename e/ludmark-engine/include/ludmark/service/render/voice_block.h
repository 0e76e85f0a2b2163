#pragma once
// One clip's share of a voice render: a window request checked against the
// clip's extents and mapped through its two conversion stages, one block of the
// clip's voice rendered (in one pass or in formant blocks on the render pool)
// with deleted notes silenced, and the lead notes' pitches measured again on a
// corrected contour for the harmony input. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/window.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

// One conversion stage of a clip window: the frames it accepts and its mapping.
struct WindowStage {
  FrameSpan extent{};
  std::function<std::expected<FrameSpan, EngineError>(FrameSpan, const pcm::CancelToken&)> map;
};

// The render-window stage, then the source stage (the clip's warp markers).
struct ClipWindowProfile {
  WindowStage render;
  WindowStage source;
};

struct ClipWindowRequest {
  FrameSpan window{};
  bool in_source = false;  // the bounds are already the source stage's input
};

// Both stages in order; their errors unchanged.
std::expected<FrameSpan, EngineError> map_clip_window(const ClipWindowProfile& profile,
                                                      FrameSpan window,
                                                      const pcm::CancelToken& token);

// The request clamped to its stage's extent and mapped (through the source stage
// only when it is already in source coordinates); nothing when it lies wholly
// outside the extent.
std::expected<std::optional<FrameSpan>, EngineError> clip_window_in_extent(
    const ClipWindowProfile& profile, const ClipWindowRequest& request,
    const pcm::CancelToken& token);

// What a voice block render needs of the clip and the voice plan.
struct VoiceBlockSpec {
  std::uint32_t rate = 0;      // the voice plan's rate
  std::uint64_t channels = 1;  // of the clip
  float formant_shift = 0.0f;  // the voice plan's formant shift, semitones
  bool single_pass = false;    // the clip's single-pass flag
};

inline constexpr std::uint64_t kVoiceMinBlocksPerTask = 4;

// Frames [start, end) of the voice: one pass of `stem` when the clip asks for it
// or the formant shift is exactly 0, else formant blocks (at least 4 a task) on
// the pool (the block length's failure as Formant). Then `removed` (the clip's
// deleted-note curve) is imposed from frame `start` on at the plan's rate.
std::expected<pcm::AudioBuffer, EngineError> render_voice_block(
    const VoiceBlockSpec& spec, std::uint64_t start, std::uint64_t end, const ChunkRender& stem,
    const GainCurve& removed, RenderWorkers& workers, const pcm::CancelToken& token);

// The frequency of every note measured again on a corrected contour (one value
// per pitch frame, NaN where unvoiced): the upper median of the values of the
// frames inside the note when it is positive and finite, else the note's own;
// a note without frames gets 0 when the contour has no pitch at its middle.
// Frequencies in note order, 0 standing for "no pitch" (which a note's own
// pitch type cannot hold).
std::vector<float> refresh_note_pitches(const pitch::NoteSequence& notes,
                                        std::span<const pitch::PitchFrame> frames,
                                        std::span<const float> contour);

}  // namespace ludmark
