#pragma once
// The pitch plug-in's saved state: the "LDM1" blob (version 1) around the JSON
// of its PluginStateWire, and the rebuilding of a working session from a
// restored wire — the project, its saved analysis, the decoded vocal, the
// clip's render preparation and the playback pair. The decoding, render-input
// and clip-preparation steps belong to the delivery and rendering layers and
// are handed in. [ui thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/plugin_state.h"
#include "ludmark/domain/project/session.h"
#include "pcm/cancel_token.h"
#include "vst3/state_blob.h"

namespace ludmark {

// The blob of a state; PayloadTooLarge when its JSON exceeds 16,777,216 bytes.
std::expected<std::vector<std::uint8_t>, vst3::PluginStateError> write_pitch_state_blob(
    const PluginStateWire& state);
// The state of a blob: the framing failures, or Codec with the reader's text.
std::expected<PluginStateWire, vst3::PluginStateError> read_pitch_state_blob(
    std::span<const std::uint8_t> bytes);

// A decoded vocal with its waveform overview.
struct DecodedVocal {
  pcm::AudioBuffer audio;
  std::vector<float> overview;
};

struct RestoreSteps {
  std::function<std::expected<DecodedVocal, EngineError>(const std::filesystem::path&,
                                                         std::size_t bins, const pcm::CancelToken&)>
      decode_vocal_with_overview;
  // Of the restored session, with its saved analysis installed.
  std::function<RenderInputs(const JobContext&)> build_render_inputs;
  // The render state of one clip with its decoded vocal (opaque to the restore).
  std::function<std::expected<std::shared_ptr<const void>, EngineError>(
      const RenderInputs&, const ClipId&, const SharedBuffer& vocal, const pcm::CancelToken&)>
      prepare_clip_render;
  WorkerSteps render;  // for the playback pair
};

struct RestoredSession {
  explicit RestoredSession(PitchEngine opened) : engine(std::move(opened)) {}
  PitchEngine engine;
  std::filesystem::path source;  // the vocal file: the saved source, else the asset's
  SharedBuffer vocal;            // empty at the host rate when the file is gone
  std::vector<float> overview;   // 420 bins when the file was decoded
  RenderInputs inputs;
  std::shared_ptr<const void> clip_render;
  TrackId track;
  ClipId clip;
  AssetId asset;
  PlaybackPair playback;
  bool rendered = false;
};

// Nothing (no project, no clip, or a clip that cannot be prepared), a failure
// text (the document's ProjectError, or "Missing vocal asset"), or the session.
std::expected<std::optional<RestoredSession>, std::string> restore_session(
    const EngineConfig& config, const PluginStateWire& wire, std::uint32_t host_rate,
    const RestoreSteps& steps);

}  // namespace ludmark
