/*
 * Converts Audio, Passage and Timeline to and from JSON and checks their values. One field table
 * per type serves both reading and writing, so the two directions cannot drift apart. Reading does
 * not apply the validity checks: a caller must run audio_is_valid or timeline_is_valid on the
 * result.
 */
#include "project/bundle/documents.h"

#include <cmath>

#include "text_rules.h"

namespace project::bundle {

namespace json = base::json;
using json::field;

namespace {

constexpr json::Field<Audio> kAudioFields[] = {
    field<&Audio::name>("name"),
    field<&Audio::rate>("rate"),
    field<&Audio::frames>("frames"),
};
constexpr json::RecordTable<Audio> kAudioTable{"Audio", kAudioFields, json::UnknownFields::Refuse};

// Numbers beyond the float range read as infinity: the validity check refuses them.
constexpr json::Field<Passage> kPassageFields[] = {
    field<&Passage::start, json::F32OrInfinityCodec>("start"),
    field<&Passage::end, json::F32OrInfinityCodec>("end"),
    field<&Passage::loudness, json::F32OrInfinityCodec>("loudness"),
};
constexpr json::RecordTable<Passage> kPassageTable{"Passage", kPassageFields,
                                                   json::UnknownFields::Refuse};

// Only `selection` may be absent, and timeline_is_valid accepts a timeline without one.
constexpr json::Field<Timeline> kTimelineFields[] = {
    field<&Timeline::position, json::F32OrInfinityCodec>("position"),
    field<&Timeline::repeat>("repeat"),
    field<&Timeline::selection, json::OptionalCodec<PassageCodec>>("selection",
                                                                   json::Presence::Default),
};
constexpr json::RecordTable<Timeline> kTimelineTable{"Timeline", kTimelineFields,
                                                     json::UnknownFields::Refuse};

// Counted in UTF-8 bytes, not characters.
constexpr std::size_t kMaxAudioNameBytes = 1024;
constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 384000;
constexpr std::uint64_t kMaxFrames = 72000000;

// Written so that NaN fails.
bool within_unit(float x) noexcept {
  // Infinity, which an oversized number is read as, fails the upper bound.
  return x >= 0.0f && x <= 1.0f;
}

}  // namespace

// The name must not contain path separators, but an empty name passes. Both ends of the rate and
// frame ranges are allowed.
bool audio_is_valid(const Audio& audio) {
  return audio.name.size() <= kMaxAudioNameBytes &&
         audio.name.find_first_of("/\\") == std::string::npos &&
         !has_control_or_bad_utf8(audio.name) && audio.rate >= kMinRate && audio.rate <= kMaxRate &&
         audio.frames >= 1 && audio.frames <= kMaxFrames;
}

bool timeline_is_valid(const Timeline& timeline) noexcept {
  if (!within_unit(timeline.position)) return false;
  if (!timeline.selection) return true;
  const Passage& p = *timeline.selection;
  // 0.25 to 0.5 passes, 0.5 to 0.5 is empty and fails. Since start < end, these bounds also keep
  // start below 1 and end above 0. NaN fails each comparison, and loudness may be any finite
  // number, negative ones included.
  return p.start >= 0.0f && p.start < p.end && p.end <= 1.0f && std::isfinite(p.loudness);
}

std::expected<Audio, json::JsonError> AudioCodec::read(const json::Value& v) {
  return json::read_record(v, kAudioTable);
}
void AudioCodec::write(json::Writer& w, const Audio& audio) {
  json::write_record(w, audio, kAudioTable);
}

std::expected<Passage, json::JsonError> PassageCodec::read(const json::Value& v) {
  return json::read_record(v, kPassageTable);
}
void PassageCodec::write(json::Writer& w, const Passage& passage) {
  json::write_record(w, passage, kPassageTable);
}

std::expected<Timeline, json::JsonError> TimelineCodec::read(const json::Value& v) {
  return json::read_record(v, kTimelineTable);
}
void TimelineCodec::write(json::Writer& w, const Timeline& timeline) {
  json::write_record(w, timeline, kTimelineTable);
}

}  // namespace project::bundle
