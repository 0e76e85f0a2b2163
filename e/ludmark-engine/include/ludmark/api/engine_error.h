#pragma once
// EngineError: the one error value of the pitch engine. Most kinds carry the
// error of a library below the engine and show that error's own text; the rest
// are the engine's input, limit and cancellation cases. Kinds in this order.
// [any thread]

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_error.h"
#include "codec/audio_decode_error.h"
#include "fft/stft/stft_error.h"
#include "fx/formant/settings.h"
#include "harmony/harmony_error.h"
#include "ludmark/domain/project_error.h"
#include "mix/mixdown_error.h"
#include "pcm/audio_buffer.h"
#include "pitch/contour/analysis_error.h"
#include "pitch/correction/correction_error.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/synthesis/synthesis_error.h"
#include "pitch/voices/alignment_error.h"
#include "pitch/voices/harmony_render_error.h"
#include "resample/resample_error.h"
#include "resample/stretch_error.h"
#include "resample/window_render.h"
#include "tonality/melody_key.h"

namespace ludmark {

// A system I/O error: an errno value, or a message alone (os_error 0), which is
// then the whole text.
struct IoError {
  int os_error = 0;
  std::string message;
  static IoError from_os(int os_error) { return {os_error, {}}; }
  static IoError from_message(std::string message) { return {0, std::move(message)}; }
  std::string text() const;
  friend bool operator==(const IoError&, const IoError&) = default;
};

// Bytes a result needs against the configured ceiling.
struct ByteLimit {
  std::uint64_t required = 0;
  std::uint64_t limit = 0;
  friend bool operator==(const ByteLimit&, const ByteLimit&) = default;
};

class EngineError {
 public:
  enum class Kind : std::uint8_t {
    InvalidInput,
    Codec,
    Audio,
    Spectrum,
    Io,
    Json,
    Analysis,
    Notes,
    Correction,
    Synthesis,
    Theory,
    Tonality,
    Formant,
    Stretch,
    Resample,
    ResampleWindow,
    Alignment,
    MidiRead,
    MidiWrite,
    Mix,
    Quality,
    Harmony,
    Project,
    Cancelled,
    ImportLimit,
    ImportAllocation,
    JobResultLimit,
  };

  // The wrapped library errors: each becomes its own kind.
  EngineError(codec::AudioDecodeError e);
  EngineError(pcm::PcmError e);
  EngineError(fft::stft::StftError e);
  EngineError(IoError e);
  EngineError(base::json::JsonError e);
  EngineError(pitch::PitchAnalysisError e);
  EngineError(pitch::NoteAnalysisError e);
  EngineError(pitch::CorrectionError e);
  EngineError(pitch::SynthesisError e);
  EngineError(harmony::HarmonyError e);
  EngineError(tonality::melody::KeyError e);
  EngineError(fx::FormantError e);
  EngineError(resample::StretchError e);
  EngineError(resample::ResampleError e);
  EngineError(resample::ResampleWindowError e);
  EngineError(pitch::AlignmentError e);
  EngineError(mix::MixdownError e);
  EngineError(pitch::HarmonyRenderError e);
  EngineError(ProjectError e);

  // Copy, move and destruction of the variant are defined once, in the source file:
  // inline, every file passing the value along would instantiate them again.
  EngineError(const EngineError& other);
  EngineError(EngineError&& other) noexcept;
  EngineError& operator=(const EngineError& other);
  EngineError& operator=(EngineError&& other) noexcept;
  ~EngineError();

  static EngineError invalid_input(std::string text);
  // The MIDI file reader's and writer's errors and the evaluation error, carried
  // by case name and text until their libraries are linked here.
  static EngineError midi_read(ForeignError e);
  static EngineError midi_write(ForeignError e);
  static EngineError quality(ForeignError e);
  static EngineError cancelled();
  static EngineError import_limit(std::uint64_t required, std::uint64_t limit);
  static EngineError import_allocation(std::uint64_t samples);
  static EngineError job_result_limit(std::uint64_t required, std::uint64_t limit);

  Kind kind() const noexcept { return kind_; }
  // The payload of the kind's type (std::string for InvalidInput, ForeignError for
  // the carried-by-text kinds, ByteLimit for the two limits, std::uint64_t for the
  // sample count); nullptr when the error holds another.
  template <class T>
  const T* get() const noexcept {
    if constexpr (std::is_same_v<T, base::json::JsonError>) {
      auto* p = std::get_if<std::shared_ptr<const base::json::JsonError>>(&payload_);
      return p ? p->get() : nullptr;
    } else {
      return std::get_if<T>(&payload_);
    }
  }

  // The display text.
  std::string text() const;
  // The kind's name, then the payload.
  std::string debug() const;

 private:
  using Payload = std::variant<
      std::monostate, std::string, codec::AudioDecodeError, pcm::PcmError, fft::stft::StftError,
      IoError, std::shared_ptr<const base::json::JsonError>, pitch::PitchAnalysisError,
      pitch::NoteAnalysisError, pitch::CorrectionError, pitch::SynthesisError,
      harmony::HarmonyError, tonality::melody::KeyError, fx::FormantError, resample::StretchError,
      resample::ResampleError, resample::ResampleWindowError, pitch::AlignmentError, ForeignError,
      mix::MixdownError, pitch::HarmonyRenderError, ProjectError, ByteLimit, std::uint64_t>;
  EngineError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

std::string error_text(const EngineError& e);
std::string_view debug_name(EngineError::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const EngineError& e);

}  // namespace ludmark
