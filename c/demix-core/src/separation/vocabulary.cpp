/*
 * Implements the shared vocabulary of the separation code: stem names, errors and progress
 * reports. Text becomes a StemKind or a SeparatorStem through case-insensitive parsing, and
 * stem_kind maps the second onto the first. SeparationError is built by factories that fill a few
 * general-purpose fields, which message() then reads according to kind, so the two sides must
 * agree. report_progress tidies the fraction and passes it on to send_progress, which guards the
 * callback.
 */
#include <cmath>
#include <fmt/format.h>

#include "demix/separation_error.h"
#include "demix/separation_progress.h"
#include "demix/separator_stem.h"
#include "demix/stem_kind.h"

namespace demix {

namespace {
// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string_view stem_kind_name(StemKind kind) noexcept {
  switch (kind) {
    case StemKind::Vocals: return "vocals";
    case StemKind::Drums: return "drums";
    case StemKind::Bass: return "bass";
    case StemKind::Guitar: return "guitar";
    case StemKind::Keyboard: return "keyboard";
    case StemKind::Other: return "other";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "other";
}

// Accepts singular and plural spellings and some synonyms; "Keys" and "PIANO" both give Keyboard.
// Unknown text is an error that quotes it as typed, not lowered.
std::expected<StemKind, std::string> parse_stem_kind(std::string_view text) {
  const std::string t = ascii_lower(text);
  if (t == "vocal" || t == "vocals") return StemKind::Vocals;
  if (t == "drum" || t == "drums") return StemKind::Drums;
  if (t == "bass") return StemKind::Bass;
  if (t == "guitar" || t == "guitars") return StemKind::Guitar;
  if (t == "keys" || t == "piano" || t == "keyboard" || t == "keyboards") return StemKind::Keyboard;
  if (t == "other" || t == "accompaniment") return StemKind::Other;
  return std::unexpected("unknown stem: " + std::string(text));
}

// Relies on a default-constructed error having Cancelled as its kind.
SeparationError SeparationError::cancelled() { return SeparationError{}; }

SeparationError SeparationError::with_text(Kind kind, std::string text) {
  SeparationError e;
  e.kind = kind;
  e.text = std::move(text);
  return e;
}

SeparationError SeparationError::unsupported_sample_rate(std::uint32_t rate) {
  SeparationError e;
  e.kind = Kind::UnsupportedSampleRate;
  e.first = rate;
  return e;
}

SeparationError SeparationError::audio_allocation(std::string context, std::uint64_t requested) {
  SeparationError e = with_text(Kind::AudioAllocation, std::move(context));
  e.first = requested;
  return e;
}

SeparationError SeparationError::insufficient_scratch_storage(std::filesystem::path folder,
                                                              std::uint64_t required,
                                                              std::uint64_t available) {
  SeparationError e;
  e.kind = Kind::InsufficientScratchStorage;
  e.path = std::move(folder);
  e.first = required;
  e.second = available;
  return e;
}

// The expected digest goes into text and the other one into actual, which is how message() tells
// them apart.
SeparationError SeparationError::model_integrity(std::string expected, std::string actual) {
  SeparationError e = with_text(Kind::ModelIntegrity, std::move(expected));
  e.actual = std::move(actual);
  return e;
}

// The meaning of first depends on kind: a sample rate, the bytes requested or the bytes required.
// A new kind needs a case here, or it ends up with the unknown text.
std::string SeparationError::message() const {
  switch (kind) {
    case Kind::Cancelled: return "operation cancelled";
    case Kind::Io: return "io error: " + text;
    case Kind::Decode: return "decode failed: " + text;
    case Kind::Encode: return "encode failed: " + text;
    case Kind::UnsupportedFormat: return "unsupported format: " + text;
    case Kind::UnsupportedSampleRate: return fmt::format("unsupported sample rate: {}", first);
    case Kind::UnsupportedChannelLayout: return "unsupported channel layout: " + text;
    case Kind::InvalidInput: return "invalid input: " + text;
    case Kind::Resample: return "resample failed: " + text;
    case Kind::AudioAllocation:
      return fmt::format("audio allocation failed for {} ({} bytes requested)", text, first);
    case Kind::InsufficientScratchStorage:
      return fmt::format("insufficient scratch storage at {}: {} bytes required, {} available",
                         path.string(), first, second);
    case Kind::ModelNotFound: return "model not found: " + text;
    case Kind::ModelIntegrity:
      return fmt::format("model integrity check failed, expected {}, actual {}", text, actual);
    case Kind::BackendUnavailable: return "backend unavailable: " + text;
    case Kind::InferenceFailed: return "inference failed: " + text;
    case Kind::StemNotFound: return "stem not found: " + text;
  }
  return "unknown separation error";
}

std::ostream& operator<<(std::ostream& os, const SeparationError& e) { return os << e.message(); }

// Has no failure result: a name it does not know becomes Custom and keeps its original spelling.
// That includes "accompaniment", which parse_stem_kind takes as Other.
SeparatorStem SeparatorStem::parse(std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n == "vocals") return {Label::Vocals, {}};
  if (n == "drums") return {Label::Drums, {}};
  if (n == "bass") return {Label::Bass, {}};
  if (n == "other") return {Label::Other, {}};
  if (n == "guitar") return {Label::Guitar, {}};
  if (n == "piano" || n == "keys" || n == "keyboard") return {Label::Piano, {}};
  return {Label::Custom, std::string(name)};
}

// The mapping cannot be reversed, because Other and Accompaniment both give Other. Custom has no
// counterpart and yields no value.
std::optional<StemKind> SeparatorStem::stem_kind() const noexcept {
  switch (label) {
    case Label::Vocals: return StemKind::Vocals;
    case Label::Drums: return StemKind::Drums;
    case Label::Bass: return StemKind::Bass;
    case Label::Guitar: return StemKind::Guitar;
    case Label::Piano: return StemKind::Keyboard;
    case Label::Other:
    case Label::Accompaniment: return StemKind::Other;
    case Label::Custom: return std::nullopt;
  }
  return std::nullopt;
}

std::string SeparatorStem::debug_name() const {
  switch (label) {
    case Label::Vocals: return "Vocals";
    case Label::Accompaniment: return "Accompaniment";
    case Label::Drums: return "Drums";
    case Label::Bass: return "Bass";
    case Label::Other: return "Other";
    case Label::Guitar: return "Guitar";
    case Label::Piano: return "Piano";
    case Label::Custom: break;
  }
  // Quotes and backslashes get a backslash in front, so the end of the name stays clear: a"b
  // becomes Custom("a\"b").
  std::string quoted = "Custom(\"";
  for (char c : custom) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\")";
}

void send_progress(const SeparationRequest& request, const SeparationProgress& progress) {
  // Once the request is cancelled no more reports go out, even for steps that finish afterwards.
  if (!request.progress || request.cancelled()) return;
  request.progress(progress);
}

void report_progress(const SeparationRequest& request, SeparationStage stage, float fraction) {
  // Non-finite values become 0, infinity included, before the clamp; NaN would slip through both
  // comparisons there. 1.5 becomes 1 and -0.2 becomes 0.
  float f = std::isfinite(fraction) ? fraction : 0.0f;
  f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  send_progress(request, SeparationProgress{std::nullopt, std::nullopt, f, stage});
}

}  // namespace demix
