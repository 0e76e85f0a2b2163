#pragma once
// Keyboard audio into a finished project: a mono 22,050 Hz analysis signal, a
// project on the beat-grid tempo (else 120 BPM), the notes of the matching
// transcription road, the tempo refined from the notes, the notes placed and
// split between the hands, chords and key, and a validated result. [worker]

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bpm/beat_grid.h"
#include "dovrel/domain/project.h"
#include "dovrel/infra/tracks.h"
#include "dovrel/service/analysis_progress.h"
#include "dovrel/service/audio_harmony.h"
#include "dovrel/service/piano_transcription.h"
#include "dovrel/service/recording_transcription.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace dovrel {

inline constexpr std::uint32_t kAnalysisRate = 22050;
inline constexpr std::string_view kNoSamplesText = "The file contains no audio samples.";

// The keyboard stem separated from a mix (its 0..1 progress), or a text.
using KeyboardIsolation = std::function<std::expected<pcm::AudioBuffer, std::string>(
    const pcm::AudioBuffer&, const std::function<void(float)>&)>;

// What a run uses besides its audio: the model runs, the chord model source
// and the keyboard separation.
struct AnalysisModels {
  KeyboardModels keyboard;
  NoteModelRun note_model;
  ChordModelSource chords;
  KeyboardIsolation isolate;
};

// The runtime located in the resource roots and the models bound to it, or
// the locator's text.
std::expected<AnalysisModels, std::string> installed_analysis_models(
    const pcm::CancelToken& cancel);

// Mono (a stereo pair that cancels out falls back to its louder channel; frames
// read by the planar flag) at 22,050 Hz, not normalised.
std::expected<pcm::AudioBuffer, std::string> prepare_analysis_audio(const pcm::AudioBuffer& audio);

// The beat-grid tempo when the analysis succeeded with a finite tempo and a
// confidence of at least 0.12, else 120.
float analysis_tempo(const std::expected<bpm::grid::TempoAnalysis, std::string>& analysis);

Project new_analysis_project(std::string title, double duration_s,
                             const pcm::AudioBuffer& analysis, std::uint8_t split);

// Decoded under the analysis limits (768 MiB, 2 channels, 1800 s, 180,000,000
// frames and samples, 8000..=192000 Hz); at least one whole frame.
std::expected<Track, std::string> load_audio_track(const std::filesystem::path& path);

std::expected<Project, std::string> analyze_recording(const Track& recording, std::string title,
                                                      const AnalysisOptions& options,
                                                      const pcm::CancelToken& cancel,
                                                      AnalysisProgress& progress,
                                                      const AnalysisModels& models);
std::expected<Project, std::string> analyze_recording(const Track& recording, std::string title,
                                                      const AnalysisOptions& options,
                                                      const pcm::CancelToken& cancel,
                                                      AnalysisProgress& progress);

std::expected<Project, std::string> analyze_with_backing(
    const Track& keyboard, const Track& backing, const std::optional<Track>& guitar,
    std::string title, const AnalysisOptions& options, const pcm::CancelToken& cancel,
    AnalysisProgress& progress, const AnalysisModels& models);
std::expected<Project, std::string> analyze_with_backing(
    const Track& keyboard, const Track& backing, const std::optional<Track>& guitar,
    std::string title, const AnalysisOptions& options, const pcm::CancelToken& cancel,
    AnalysisProgress& progress);

}  // namespace dovrel
