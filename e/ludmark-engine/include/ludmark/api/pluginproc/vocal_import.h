#pragma once
// The vocal import pipeline: a captured take or a host's stem becomes a
// ready-to-edit session — a new project with one "Lead Vocal" track holding
// one clip of the file, analysed, cleared of notes too quiet to be sung, tuned
// to the detected key, with its contour, overview and playback rendered. The
// session starts with an empty undo history: the import is where editing
// begins, not a step to undo. Runs on the analysis worker, never under the
// processor's lock; the processor installs the result. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "ludmark/api/delivery/delivery.h"
#include "ludmark/api/pluginoutput/plugin_shared.h"
#include "ludmark/api/pluginoutput/render_worker.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"
#include "pcm/cancel_token.h"
#include "vst3/job_progress.h"

namespace ludmark {

inline constexpr std::size_t kImportOverviewBins = 420;

struct VocalImport {
  explicit VocalImport(PitchEngine session) : engine(std::move(session)) {}
  PitchEngine engine;
  std::filesystem::path source;
  std::string name;
  std::shared_ptr<const ClipView> contour;
  std::shared_ptr<const WaveformOverview> overview;  // of the file, 420 bins
  RenderInputs inputs;                               // of the imported session
  PlaybackPair playback;  // the take as recorded and corrected, at the processing rate
  TrackId track;
  ClipId clip;
  AssetId asset;
  bool used_fallback = false;  // YIN made the analysis
};

// The common core. Progress: stage 2 before the analysis (which fills the first
// 80 percent), 3 at 0.82 after it, 4 at 0.92 before the playback renders.
// Failures are the failing step's text, or "Unsupported vocal sample rate"
// (the file states none) or "Vocal asset missing after import"; a
// cancellation is the cancelled error's text.
std::expected<VocalImport, std::string> import_vocal(
    RenderRuntime& runtime, const std::filesystem::path& path, const std::string& name,
    std::uint32_t processing_rate, const pcm::CancelToken& cancel, vst3::JobProgress& progress);

// A host's stem: stage 1, named after the file stem, or "Vocal Stem" when the
// stem is empty or not valid UTF-8.
std::expected<VocalImport, std::string> import_vocal_file(RenderRuntime& runtime,
                                                          const std::filesystem::path& path,
                                                          std::uint32_t processing_rate,
                                                          const pcm::CancelToken& cancel,
                                                          vst3::JobProgress& progress);

// The name a host stem imports under.
std::string vocal_stem_name(const std::filesystem::path& path);

// The project's tuning from the key the contour detected: its tonic's major or
// minor scale when the key (the best alternative when none was accepted) has a
// confidence of at least 0.45, else C chromatic; concert pitch 440 Hz and
// automatic targeting. The edit's outcome is not looked at.
void apply_detected_key(PitchEngine& engine, const ClipView& contour);

}  // namespace ludmark
