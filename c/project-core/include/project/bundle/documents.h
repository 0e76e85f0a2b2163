#pragma once
// The JSON documents of bundles and of a product's small files, for any product:
// the product supplies its program and patch records with their codecs.
// - ProjectDocument: a bundle's "project.json" (audio, program, transport state).
// - PresetEntry: the "project.json" of a preset bundle (one named patch).
// - Envelope: {product, version, data}, the plug-in state and the preset file.
// Written in member order (absent optional members as null); read strictly:
// members in any order, an unknown, repeated or missing member refused, each
// record also as the array of its member values, at most 128 levels deep.
// [any thread]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/uuid.h"
#include "base/uuid_json.h"
#include "project/bundle/bundle_json.h"

namespace project::bundle {

// One stored audio: its samples are an asset of frames x 8 bytes.
struct Audio {
  std::string name;          // display name, a file name without folders
  std::uint32_t rate = 0;    // Hz
  std::uint64_t frames = 0;  // stereo frames
  friend bool operator==(const Audio&, const Audio&) = default;
};

// A stretch of the source, in fractions of its length.
struct Passage {
  float start = 0.0f;
  float end = 0.0f;
  float loudness = 0.0f;  // LUFS
  friend bool operator==(const Passage&, const Passage&) = default;
};

struct Timeline {
  float position = 0.0f;  // playhead, fraction of the source's length
  bool repeat = false;
  std::optional<Passage> selection;  // none: the whole source
  friend bool operator==(const Timeline&, const Timeline&) = default;
};

// Name of at most 1024 bytes of UTF-8 without control characters, "/" or "\",
// rate 8000..384000 Hz, 1..72,000,000 frames.
bool audio_is_valid(const Audio& audio);
// Position within 0..1; a selection with 0 <= start < end <= 1 and a finite loudness.
bool timeline_is_valid(const Timeline& timeline) noexcept;

struct AudioCodec {
  static std::expected<Audio, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Audio& audio);
};
struct PassageCodec {
  static std::expected<Passage, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Passage& passage);
};
struct TimelineCodec {
  static std::expected<Timeline, base::json::JsonError> read(const base::json::Value& v);
  static void write(base::json::Writer& w, const Timeline& timeline);
};

// `Program` has `bool is_valid() const` (its patches clean, its marks in range).
template <class Program>
struct ProjectDocument {
  std::string product;
  std::uint32_t schemaVersion = 1;
  Audio source;
  std::optional<Audio> reference;
  Program program;
  Timeline timeline;

  // Whether the document may be saved or adopted. Product, schema version and the
  // declared assets are the bundle's to check.
  bool is_valid() const {
    return program.is_valid() && timeline_is_valid(timeline) && audio_is_valid(source) &&
           (!reference || audio_is_valid(*reference));
  }
  friend bool operator==(const ProjectDocument&, const ProjectDocument&) = default;
};

template <class Patch>
struct PresetEntry {
  std::string product;
  std::uint32_t schemaVersion = 1;
  base::Uuid revision;  // new for every save
  std::string name;
  Patch patch;
  friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

// The plug-in state (Data = the program) and the preset file (Data = one patch).
template <class Data>
struct Envelope {
  std::string product;
  std::uint16_t version = 1;
  Data data;
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

namespace detail {
namespace json = base::json;

template <class Program, class ProgramCodec>
inline constexpr json::Field<ProjectDocument<Program>> kProjectDocumentFields[] = {
    json::field<&ProjectDocument<Program>::product>("product"),
    json::field<&ProjectDocument<Program>::schemaVersion>("schemaVersion"),
    json::field<&ProjectDocument<Program>::source, AudioCodec>("source"),
    json::field<&ProjectDocument<Program>::reference, json::OptionalCodec<AudioCodec>>(
        "reference", json::Presence::Default),
    json::field<&ProjectDocument<Program>::program, ProgramCodec>("program"),
    json::field<&ProjectDocument<Program>::timeline, TimelineCodec>("timeline"),
};
template <class Program, class ProgramCodec>
inline constexpr json::RecordTable<ProjectDocument<Program>> kProjectDocumentTable{
    "Document", kProjectDocumentFields<Program, ProgramCodec>, json::UnknownFields::Refuse};

template <class Patch, class PatchCodec>
inline constexpr json::Field<PresetEntry<Patch>> kPresetEntryFields[] = {
    json::field<&PresetEntry<Patch>::product>("product"),
    json::field<&PresetEntry<Patch>::schemaVersion>("schemaVersion"),
    json::field<&PresetEntry<Patch>::revision, base::UuidCodec>("revision"),
    json::field<&PresetEntry<Patch>::name>("name"),
    json::field<&PresetEntry<Patch>::patch, PatchCodec>("patch"),
};
template <class Patch, class PatchCodec>
inline constexpr json::RecordTable<PresetEntry<Patch>> kPresetEntryTable{
    "Document", kPresetEntryFields<Patch, PatchCodec>, json::UnknownFields::Refuse};

template <class Data, class DataCodec>
inline constexpr json::Field<Envelope<Data>> kEnvelopeFields[] = {
    json::field<&Envelope<Data>::product>("product"),
    json::field<&Envelope<Data>::version>("version"),
    json::field<&Envelope<Data>::data, DataCodec>("data"),
};
template <class Data, class DataCodec>
inline constexpr json::RecordTable<Envelope<Data>> kEnvelopeTable{
    "Document", kEnvelopeFields<Data, DataCodec>, json::UnknownFields::Refuse};
}  // namespace detail

template <class Program, class ProgramCodec>
using ProjectDocumentCodec =
    base::json::RecordCodec<ProjectDocument<Program>,
                            detail::kProjectDocumentTable<Program, ProgramCodec>>;
template <class Patch, class PatchCodec>
using PresetEntryCodec =
    base::json::RecordCodec<PresetEntry<Patch>, detail::kPresetEntryTable<Patch, PatchCodec>>;
template <class Data, class DataCodec>
using EnvelopeCodec =
    base::json::RecordCodec<Envelope<Data>, detail::kEnvelopeTable<Data, DataCodec>>;

// The plug-in state and the preset file: larger inputs are refused undecoded.
inline constexpr std::size_t kMaxEnvelopeBytes = 16384;
inline constexpr std::uint16_t kEnvelopeVersion = 1;

// Why an envelope was refused; Content is the product's own check of the data.
enum class EnvelopeFault : std::uint8_t { TooLarge, Json, Product, Version, Content };
struct EnvelopeError {
  EnvelopeFault fault = EnvelopeFault::Json;
  base::json::JsonError json;  // Json only
};

// Size, then the strict read, then product and version; the data is the caller's.
template <class Data, class DataCodec>
std::expected<Envelope<Data>, EnvelopeError> read_envelope(std::string_view bytes,
                                                           std::string_view product) {
  if (bytes.size() > kMaxEnvelopeBytes) {
    return std::unexpected(EnvelopeError{EnvelopeFault::TooLarge, {}});
  }
  auto doc = base::json::from_text<EnvelopeCodec<Data, DataCodec>>(bytes, kParseOptions);
  if (!doc) return std::unexpected(EnvelopeError{EnvelopeFault::Json, std::move(doc.error())});
  if (doc->product != product) return std::unexpected(EnvelopeError{EnvelopeFault::Product, {}});
  if (doc->version != kEnvelopeVersion) {
    return std::unexpected(EnvelopeError{EnvelopeFault::Version, {}});
  }
  return std::move(*doc);
}

}  // namespace project::bundle
