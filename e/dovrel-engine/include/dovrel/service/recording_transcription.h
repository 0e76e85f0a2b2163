#pragma once
// The road of a plain keyboard recording: gated, then the piano model where
// the recording holds piano passages, else (and in a build that stores no
// piano models) the note model, whose repeated notes without an onset of their
// own are merged into the note before them; both end with the attack test, a
// sort and the ghost removal. [worker]

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "dovrel/service/piano_transcription.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace dovrel {

// The note model: located, opened and run on the audio (its 0..1 progress).
using NoteModelRun = std::function<std::expected<pitch::BasicPitchOutput, std::string>(
    const pcm::AudioBuffer&, const pitch::ProgressSink&)>;

// The note model of the resource roots, bound to `runtime`; fails with the
// locator's, the session's or the run's text.
NoteModelRun stored_note_model(const onnx::RuntimeIdentity& runtime,
                               const pcm::CancelToken& cancel);

// The decoding settings of a recording at `sensitivity` (held in 0..1).
pitch::BasicPitchDecodeParams recording_decode_params(float sensitivity);

// Merges each repeated note starting at most 35 ms after the last kept note of
// its pitch ends into it, unless the onsets around it show an attack of its own.
NoteList merge_reattacks(const NoteList& notes, const pitch::BasicPitchOutput& output);

// Which transcriber a recording went through.
enum class RecordingTranscriber : std::uint8_t { None, PianoModel, NoteModel };

// "piano transcription model", "Basic Pitch note model"; empty for None.
std::string_view transcriber_name(RecordingTranscriber transcriber) noexcept;

// `ran`, when given, is set to the transcriber the road took (None for a
// recording gated to silence or a failure of the passage detection).
std::expected<NoteList, std::string> transcribe_recording(
    const pcm::AudioBuffer& audio, const KeyboardModels& models, const NoteModelRun& note_model,
    float sensitivity, const pcm::CancelToken& cancel, AnalysisProgress* progress,
    RecordingTranscriber* ran = nullptr);

}  // namespace dovrel
