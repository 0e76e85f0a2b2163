#pragma once
// The engine's own steps for rebuilding a restored session: the vocal file
// decoded with its waveform overview, the render inputs of the restored
// session, and the render preparation of its clip over the decoded vocal.
// [ui thread]

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/api/pluginoutput/state_restore.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/service/render/clip_state.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// The whole file at `path` through the runtime's opener (under its import
// limits) and the peaks of `bins` bins over it. The opener's and decoder's
// errors unchanged, ImportAllocation when the samples cannot be held, the
// overview's bin check, Cancelled between packets.
std::expected<DecodedVocal, EngineError> decode_vocal_with_overview(
    const RenderRuntime& runtime, const std::filesystem::path& path, std::size_t bins,
    const pcm::CancelToken& cancel);

// The render state of `clip` of the inputs' project with `vocal` as its source:
// InvalidInput "clip asset has not been analyzed yet" when the inputs carry no
// analysis of the clip's asset (they must come from `render_inputs`), the
// project's Missing when the clip is not there, else as the clip service's
// preparation.
std::expected<std::shared_ptr<const ClipRenderState>, EngineError> prepare_clip_render(
    const RenderInputs& inputs, const ClipId& clip, const SharedBuffer& vocal,
    const pcm::CancelToken& cancel);

// The steps above with `render_inputs` over the session's job context, and the
// playback pair rendered by `render`.
RestoreSteps engine_restore_steps(std::shared_ptr<RenderRuntime> runtime, WorkerSteps render);

}  // namespace ludmark
