#pragma once
// The project's render and export settings and their JSON forms: ExportSettings
// {"sampleRate", "format", "dither"} and RenderSettings {"sampleRate", "quality",
// "engine"} (other keys refused; also the array of 2 or 3 values), the format
// internally tagged by "format". The checks the project validation applies.
// [any thread]

#include <cstdint>
#include <expected>
#include <string>

#include "base/json.h"
#include "codec/dither.h"
#include "ludmark/domain/project_error.h"
#include "pitch/synthesis/render.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

enum class ExportAudioEncoding : std::uint8_t { Wav16, Wav24, WavFloat, Flac16, Flac24 };
inline constexpr std::size_t kExportAudioEncodingCount = 5;

// What an export writes, in one byte: 0 to 4 an audio file of that encoding, 5 MIDI.
class ExportFormat {
 public:
  static constexpr ExportFormat audio(ExportAudioEncoding e) noexcept {
    return ExportFormat(static_cast<std::uint8_t>(e));
  }
  static constexpr ExportFormat midi() noexcept { return ExportFormat(kMidi); }
  constexpr bool is_midi() const noexcept { return code_ == kMidi; }
  // Meaningful only for an audio format.
  constexpr ExportAudioEncoding encoding() const noexcept {
    return static_cast<ExportAudioEncoding>(code_);
  }
  friend constexpr bool operator==(ExportFormat, ExportFormat) = default;

 private:
  static constexpr std::uint8_t kMidi = 5;
  constexpr explicit ExportFormat(std::uint8_t code) noexcept : code_(code) {}
  std::uint8_t code_;
};

enum class ExportStage : std::uint8_t { Preview, Final };

struct ExportSettings {
  std::uint32_t sample_rate = 48000;
  ExportFormat format = ExportFormat::audio(ExportAudioEncoding::WavFloat);
  codec::Dither dither;

  // The rate check, then dither only with integer PCM.
  std::expected<void, ProjectError> validate() const;
  friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

struct RenderSettings {
  std::uint32_t sample_rate = 48000;
  ExportStage quality = ExportStage::Final;
  pitch::RenderMode engine = pitch::RenderMode::Natural;
  friend bool operator==(const RenderSettings&, const RenderSettings&) = default;
};

// 8000..=192000 Hz.
std::expected<void, ProjectError> check_project_sample_rate(std::uint32_t rate);

struct ExportAudioEncodingCodec {
  static std::expected<ExportAudioEncoding, JsonError> read(const Value& v);
  static void write(Writer& w, ExportAudioEncoding e);
};
struct ExportStageCodec {
  static std::expected<ExportStage, JsonError> read(const Value& v);
  static void write(Writer& w, ExportStage s);
};
struct RenderModeCodec {
  static std::expected<pitch::RenderMode, JsonError> read(const Value& v);
  static void write(Writer& w, pitch::RenderMode m);
};
struct ExportFormatCodec {
  static std::expected<ExportFormat, JsonError> read(const Value& v);
  static void write(Writer& w, ExportFormat f);
};
struct ExportSettingsCodec {
  static std::expected<ExportSettings, JsonError> read(const Value& v);
  static void write(Writer& w, const ExportSettings& s);
};
struct RenderSettingsCodec {
  static std::expected<RenderSettings, JsonError> read(const Value& v);
  static void write(Writer& w, const RenderSettings& s);
};

}  // namespace ludmark
