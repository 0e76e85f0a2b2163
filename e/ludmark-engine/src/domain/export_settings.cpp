/*
 * Checks export settings and converts export and render settings to and from JSON. Field tables
 * drive the two records, and name lists drive the enumerations. ExportFormat has a hand-written
 * codec because its members depend on its tag. Reading checks the JSON and refuses a zero sample
 * rate, but the rate range and the dither rule are checked only by validate(), which the codecs do
 * not call.
 */
#include "ludmark/domain/export_settings.h"

#include <string_view>

#include "internal_tag.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

// Names pair with enumerators by position. The assertion below catches a wrong count but not a
// wrong order, so add a name at the same place as its enumerator.
constexpr std::string_view kEncodings[] = {"wav16", "wav24", "wav-float", "flac16", "flac24"};
static_assert(std::size(kEncodings) == kExportAudioEncodingCount);
constexpr std::string_view kStages[] = {"preview", "final"};
constexpr std::string_view kModes[] = {"natural", "classic"};
// ExportFormatCodec::read compares the index with 1 to recognise midi, so the order matters.
constexpr std::string_view kFormats[] = {"audio", "midi"};

constexpr json::Field<ExportSettings> kExportFields[] = {
    field<&ExportSettings::sample_rate, json::NonZeroCodec<std::uint32_t>>("sampleRate"),
    field<&ExportSettings::format, ExportFormatCodec>("format"),
    field<&ExportSettings::dither, codec::DitherCodec>("dither", Presence::Default),
};
constexpr json::RecordTable<ExportSettings> kExport{"ExportSettings", kExportFields,
                                                    json::UnknownFields::Refuse, true, 2};

constexpr json::Field<RenderSettings> kRenderFields[] = {
    field<&RenderSettings::sample_rate, json::NonZeroCodec<std::uint32_t>>("sampleRate"),
    field<&RenderSettings::quality, ExportStageCodec>("quality"),
    field<&RenderSettings::engine, RenderModeCodec>("engine", Presence::Default),
};
constexpr json::RecordTable<RenderSettings> kRender{"RenderSettings", kRenderFields,
                                                    json::UnknownFields::Refuse, true, 2};

// The names offered in the unknown-field error. The tag is skipped before that check, so it is not
// listed.
constexpr std::string_view kEncodingKey[] = {"encoding"};

}  // namespace

// Both bounds are allowed: 8000 and 192000 pass, 7999 and 192001 are refused.
std::expected<void, ProjectError> check_project_sample_rate(std::uint32_t rate) {
  if (rate < 8000 || rate > 192000)
    return std::unexpected(
        ProjectError::invalid("project sample rate must be between 8000 and 192000 Hz"));
  return {};
}

// The rate is checked first, so settings that break both rules report the rate.
std::expected<void, ProjectError> ExportSettings::validate() const {
  if (auto rate = check_project_sample_rate(sample_rate); !rate) return rate;
  // is_midi() is tested first so that encoding() is never asked of a midi format. With Tpdf
  // dither, flac24 passes while wav-float and midi are refused.
  const bool integer_pcm = !format.is_midi() && format.encoding() != ExportAudioEncoding::WavFloat;
  if (dither.kind == codec::Dither::Kind::Tpdf && !integer_pcm)
    return std::unexpected(ProjectError::invalid("dither applies to integer PCM exports"));
  return {};
}

std::expected<ExportAudioEncoding, JsonError> ExportAudioEncodingCodec::read(const Value& v) {
  return json::NameCodec<ExportAudioEncoding, kEncodings>::read(v);
}
void ExportAudioEncodingCodec::write(Writer& w, ExportAudioEncoding e) {
  json::NameCodec<ExportAudioEncoding, kEncodings>::write(w, e);
}
std::expected<ExportStage, JsonError> ExportStageCodec::read(const Value& v) {
  return json::NameCodec<ExportStage, kStages>::read(v);
}
void ExportStageCodec::write(Writer& w, ExportStage s) {
  json::NameCodec<ExportStage, kStages>::write(w, s);
}
std::expected<pitch::RenderMode, JsonError> RenderModeCodec::read(const Value& v) {
  return json::NameCodec<pitch::RenderMode, kModes>::read(v);
}
void RenderModeCodec::write(Writer& w, pitch::RenderMode m) {
  json::NameCodec<pitch::RenderMode, kModes>::write(w, m);
}

// Accepts two shapes: the array ["audio", "wav24"] and the object {"format": "audio", "encoding":
// "wav24"}. write() produces only the object.
std::expected<ExportFormat, JsonError> ExportFormatCodec::read(const Value& v) {
  if (v.is_array()) {
    const json::Array& a = v.as_array();
    if (a.empty()) return std::unexpected(json::missing_field("format", v.end_position()));
    auto tag = json::read_variant(a[0], kFormats);
    if (!tag) return std::unexpected(std::move(tag.error()));
    // Midi carries no encoding, so it returns before the length checks that apply to audio.
    if (*tag == 1) return ExportFormat::midi();
    if (a.size() < 2) return std::unexpected(json::missing_field("encoding", v.end_position()));
    // The error points at the first surplus element, a[2], not at the start of the array.
    if (a.size() > 2) return std::unexpected(json::trailing_characters(a[2].position()));
    auto e = ExportAudioEncodingCodec::read(a[1]);
    if (!e) return std::unexpected(std::move(e.error()));
    return ExportFormat::audio(*e);
  }
  auto tag = detail::internal_tag(v, "format", "ExportFormat");
  if (!tag) return std::unexpected(std::move(tag.error()));
  auto kind = json::read_variant((*tag)->value, kFormats);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == 1) return ExportFormat::midi();
  const json::Member* encoding = nullptr;
  for (const json::Member& m : v.as_object()) {
    // internal_tag returns a pointer into this same object, so comparing addresses skips exactly
    // the tag member, wherever it stands.
    if (&m == *tag) continue;
    if (m.key != "encoding")
      return std::unexpected(json::unknown_field(m.key, kEncodingKey, m.key_position));
    // The member list can hold the same key twice, so a repeat has to be caught here instead of
    // letting the last one win.
    if (encoding != nullptr)
      return std::unexpected(json::duplicate_field("encoding", m.key_position));
    encoding = &m;
  }
  if (encoding == nullptr)
    return std::unexpected(json::missing_field("encoding", v.end_position()));
  auto e = ExportAudioEncodingCodec::read(encoding->value);
  if (!e) return std::unexpected(std::move(e.error()));
  return ExportFormat::audio(*e);
}
// The encoding is written only for audio, matching what read() requires of each format.
void ExportFormatCodec::write(Writer& w, ExportFormat f) {
  w.begin_object();
  w.key("format");
  if (f.is_midi()) {
    w.string("midi");
  } else {
    w.string("audio");
    w.key("encoding");
    ExportAudioEncodingCodec::write(w, f.encoding());
  }
  w.end_object();
}

std::expected<ExportSettings, JsonError> ExportSettingsCodec::read(const Value& v) {
  return json::read_record(v, kExport);
}
void ExportSettingsCodec::write(Writer& w, const ExportSettings& s) {
  json::write_record(w, s, kExport);
}
std::expected<RenderSettings, JsonError> RenderSettingsCodec::read(const Value& v) {
  return json::read_record(v, kRender);
}
void RenderSettingsCodec::write(Writer& w, const RenderSettings& s) {
  json::write_record(w, s, kRender);
}

}  // namespace ludmark
