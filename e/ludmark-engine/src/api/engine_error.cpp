/*
 * Gathers the failures of the engine's libraries into one error value made of a kind and a
 * payload. Converting constructors tag a library error with its kind, and named factories cover
 * the cases where the payload type alone would not tell the kind. text() gives the message for a
 * reader and debug() puts the kind's name in front of the payload; both lean on the PayloadText
 * visitor. Kind and payload must agree, because the readers pick the payload by kind and std::get
 * throws on a mismatch.
 */
#include "ludmark/api/engine_error.h"

#include <fmt/format.h>

#include <system_error>

namespace ludmark {

// Copying an error that holds a JsonError copies only the shared_ptr, so the copies share one
// immutable object.
EngineError::EngineError(const EngineError& other) = default;
EngineError::EngineError(EngineError&& other) noexcept = default;
EngineError& EngineError::operator=(const EngineError& other) = default;
EngineError& EngineError::operator=(EngineError&& other) noexcept = default;
EngineError::~EngineError() = default;


// An os_error of 0 means there is no system code, and the stored message is returned. With any
// other value the message is ignored and the system's text for that number is used, so 2 gives "No
// such file or directory" on Linux.
std::string IoError::text() const {
  return os_error == 0 ? message : std::system_category().message(os_error);
}

EngineError::EngineError(codec::AudioDecodeError e) : EngineError(Kind::Codec, std::move(e)) {}
EngineError::EngineError(pcm::PcmError e) : EngineError(Kind::Audio, e) {}
EngineError::EngineError(fft::stft::StftError e) : EngineError(Kind::Spectrum, std::move(e)) {}
EngineError::EngineError(IoError e) : EngineError(Kind::Io, std::move(e)) {}
// The one payload kept behind a pointer; the visitor must therefore allow for a null pointer
// before it asks for the text.
EngineError::EngineError(base::json::JsonError e)
    : EngineError(Kind::Json, std::make_shared<const base::json::JsonError>(std::move(e))) {}
EngineError::EngineError(pitch::PitchAnalysisError e) : EngineError(Kind::Analysis, std::move(e)) {}
EngineError::EngineError(pitch::NoteAnalysisError e) : EngineError(Kind::Notes, std::move(e)) {}
EngineError::EngineError(pitch::CorrectionError e) : EngineError(Kind::Correction, std::move(e)) {}
EngineError::EngineError(pitch::SynthesisError e) : EngineError(Kind::Synthesis, std::move(e)) {}
EngineError::EngineError(harmony::HarmonyError e) : EngineError(Kind::Theory, std::move(e)) {}
EngineError::EngineError(tonality::melody::KeyError e) : EngineError(Kind::Tonality, e) {}
EngineError::EngineError(fx::FormantError e) : EngineError(Kind::Formant, std::move(e)) {}
EngineError::EngineError(resample::StretchError e) : EngineError(Kind::Stretch, std::move(e)) {}
EngineError::EngineError(resample::ResampleError e) : EngineError(Kind::Resample, std::move(e)) {}
EngineError::EngineError(resample::ResampleWindowError e)
    : EngineError(Kind::ResampleWindow, std::move(e)) {}
EngineError::EngineError(pitch::AlignmentError e) : EngineError(Kind::Alignment, std::move(e)) {}
EngineError::EngineError(mix::MixdownError e) : EngineError(Kind::Mix, e) {}
EngineError::EngineError(pitch::HarmonyRenderError e) : EngineError(Kind::Harmony, std::move(e)) {}
EngineError::EngineError(ProjectError e) : EngineError(Kind::Project, std::move(e)) {}

// Pass the bare reason: text() puts "invalid input: " in front of it, while debug() shows it as
// given.
EngineError EngineError::invalid_input(std::string text) {
  return {Kind::InvalidInput, std::move(text)};
}
// MIDI reading, MIDI writing and quality failures all carry a ForeignError, so a converting
// constructor could not tell them apart; the caller names the kind instead.
EngineError EngineError::midi_read(ForeignError e) {
  return {Kind::MidiRead, std::move(e)};
}
EngineError EngineError::midi_write(ForeignError e) {
  return {Kind::MidiWrite, std::move(e)};
}
EngineError EngineError::quality(ForeignError e) {
  return {Kind::Quality, std::move(e)};
}
// Carries an empty payload, and neither text() nor debug() looks at it for this kind.
EngineError EngineError::cancelled() {
  return {Kind::Cancelled, std::monostate{}};
}
// Both arguments are byte counts of the same type, so swapped arguments compile without complaint;
// the required size comes first.
EngineError EngineError::import_limit(std::uint64_t required, std::uint64_t limit) {
  return {Kind::ImportLimit, ByteLimit{required, limit}};
}
// Counts samples, not bytes, and is stored as a plain integer that text() reads back with the same
// type.
EngineError EngineError::import_allocation(std::uint64_t samples) {
  return {Kind::ImportAllocation, samples};
}
EngineError EngineError::job_result_limit(std::uint64_t required, std::uint64_t limit) {
  return {Kind::JobResultLimit, ByteLimit{required, limit}};
}

namespace {

// The payload's own text; the engine adds nothing to a library's text.
struct PayloadText {
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(const std::string& s) const { return s; }
  std::string operator()(const codec::AudioDecodeError& e) const { return e.message(); }
  std::string operator()(const IoError& e) const { return e.text(); }
  std::string operator()(const std::shared_ptr<const base::json::JsonError>& e) const {
    return e ? e->text() : std::string();
  }
  std::string operator()(const ForeignError& e) const { return e.text; }
  std::string operator()(const ProjectError& e) const { return e.text(); }
  std::string operator()(const ByteLimit& l) const {
    // Doubled braces print as literal ones: required 5 and limit 3 give "{ required: 5, limit: 3
    // }".
    return fmt::format("{{ required: {}, limit: {} }}", l.required, l.limit);
  }
  std::string operator()(std::uint64_t n) const { return std::to_string(n); }
  // Takes any payload type without an overload of its own, since an exact non-template match wins
  // over the template. A new payload type needs either an overload above or an error_text function
  // that can be found for it, or std::visit will not compile.
  template <class E>
  std::string operator()(const E& e) const {
    return std::string(error_text(e));
  }
};

}  // namespace

std::string EngineError::text() const {
  // Only kinds with wording of the engine's own are listed; the rest fall to the default, which
  // returns the payload's text unchanged. A new kind whose payload is a bare number or a ByteLimit
  // needs a case here, or the reader sees just the figures.
  switch (kind_) {
    case Kind::InvalidInput:
      return "invalid input: " + std::get<std::string>(payload_);
    case Kind::Cancelled:
      return "operation cancelled";
    case Kind::ImportLimit: {
      const auto& l = std::get<ByteLimit>(payload_);
      return fmt::format("decoded audio needs {} PCM bytes, configured import limit is {}",
                         l.required, l.limit);
    }
    case Kind::ImportAllocation:
      return fmt::format("cannot allocate {} PCM samples", std::get<std::uint64_t>(payload_));
    case Kind::JobResultLimit: {
      const auto& l = std::get<ByteLimit>(payload_);
      return fmt::format("job result needs {} retained bytes, configured result limit is {}",
                         l.required, l.limit);
    }
    default:
      return std::visit(PayloadText{}, payload_);
  }
}

// Prints the kind's name followed by the payload: import_allocation(7) gives
// "ImportAllocation(7)", and invalid_input("x") gives "InvalidInput(x)".
std::string EngineError::debug() const {
  // Without this case the general form below would print empty brackets after the name.
  if (kind_ == Kind::Cancelled) return std::string(debug_name(kind_));
  // These payloads bring their own braces, so they follow a space instead of being put in round
  // brackets.
  if (kind_ == Kind::ImportLimit || kind_ == Kind::JobResultLimit)
    return fmt::format("{} {}", debug_name(kind_), PayloadText{}(std::get<ByteLimit>(payload_)));
  return fmt::format("{}({})", debug_name(kind_), std::visit(PayloadText{}, payload_));
}

std::string error_text(const EngineError& e) {
  return e.text();
}

std::string_view debug_name(EngineError::Kind kind) noexcept {
  // Indexed by the enumerator's value, so the names must stand in the order in which Kind declares
  // them. The assertion below catches a wrong number of names, provided JobResultLimit stays the
  // last enumerator, but not two names that were swapped.
  static constexpr std::string_view kNames[] = {"InvalidInput",
                                                "Codec",
                                                "Audio",
                                                "Spectrum",
                                                "Io",
                                                "Json",
                                                "Analysis",
                                                "Notes",
                                                "Correction",
                                                "Synthesis",
                                                "Theory",
                                                "Tonality",
                                                "Formant",
                                                "Stretch",
                                                "Resample",
                                                "ResampleWindow",
                                                "Alignment",
                                                "MidiRead",
                                                "MidiWrite",
                                                "Mix",
                                                "Quality",
                                                "Harmony",
                                                "Project",
                                                "Cancelled",
                                                "ImportLimit",
                                                "ImportAllocation",
                                                "JobResultLimit"};
  static_assert(std::size(kNames) ==
                static_cast<std::size_t>(EngineError::Kind::JobResultLimit) + 1);
  return kNames[static_cast<std::size_t>(kind)];
}

// Streams get the debug form with the kind's name, not the reader's message from text().
std::ostream& operator<<(std::ostream& os, const EngineError& e) {
  return os << e.debug();
}

}  // namespace ludmark
