// The project document of a PracticeSession.

#include "tamblin/session_json.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "base/utf8.h"
#include "json_read.h"

namespace tamblin {
namespace json = base::json;

namespace {

// Each name here is repeated as a literal in session_to_json and session_from_json, so adding a
// field means touching all three.
constexpr std::string_view kSessionFields[] = {
    "currentAudioPath", "audioMetadata", "waveform",   "stemPaths", "stemStates",   "masterVolume",
    "masterInsert",     "speedFactor",   "pitchShift", "bpm",       "keySignature", "chordTimeline",
    "loopRegion",       "playerState",   "hostSync",   "inputThru", "bypass"};
constexpr json::RecordShape kSessionShape{"PracticeSession", kSessionFields};

// These must match what stem_kind_name returns, because stem paths are written and read through
// that function and not through literals.
constexpr std::string_view kStemPathFields[] = {"vocals", "drums",    "bass",
                                                "guitar", "keyboard", "other"};
constexpr json::RecordShape kStemPathsShape{"StemPaths", kStemPathFields};

constexpr std::string_view kStemStateFields[] = {"volume", "muted", "soloed"};
constexpr json::RecordShape kStemStateShape{"StemState", kStemStateFields};

constexpr std::string_view kLoopFields[] = {"startMs", "endMs", "enabled"};
constexpr json::RecordShape kLoopShape{"LoopRegion", kLoopFields};

constexpr std::string_view kPlayerFields[] = {"playing", "positionMs"};
constexpr json::RecordShape kPlayerShape{"PlayerState", kPlayerFields};

constexpr std::string_view kMetadataFields[] = {"path",     "durationMs", "sampleRate",
                                                "channels", "format",     "fileSize"};
constexpr json::RecordShape kMetadataShape{"AudioMetadata", kMetadataFields};

constexpr std::string_view kPointFields[] = {"offsetMs", "min", "max", "rms"};
constexpr json::RecordShape kPointShape{"WaveformPoint", kPointFields};

using Error = json::JsonError;

// Floats go through the project's own float reader, while other types, here the double of the
// speed factor, use the general one. Null has already been handled by the callers.
template <class F>
std::expected<F, Error> read_float(const json::Value& v) {
  if constexpr (std::is_same_v<F, float>) {
    return read_project_f32(v);
  } else {
    return json::read<F>(v);
  }
}

// A float field: absent gives the fallback; null is the written form of a
// non-finite value and reads as NaN, which normalisation replaces.
template <class F>
std::expected<F, Error> get_float(const json::RecordReader& r, std::string_view field, F fallback) {
  const json::Value* v = r.find(field);
  if (v == nullptr) return fallback;
  if (v->is_null()) return std::numeric_limits<F>::quiet_NaN();
  return read_float<F>(*v);
}

// Differs from get_float only when the field is absent, which is an error here. Null still reads
// as NaN, so a damaged waveform point does not stop the project from loading.
template <class F>
std::expected<F, Error> get_required_float(const json::RecordReader& r, std::string_view field) {
  auto v = r.required(field);
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->get().is_null()) return std::numeric_limits<F>::quiet_NaN();
  return read_float<F>(v->get());
}

// All six fields are required, so metadata is either complete or an error; a session without any
// holds null or no key instead.
std::expected<AudioMetadata, Error> read_metadata(const json::Value& v) {
  auto r = json::RecordReader::open(v, kMetadataShape);
  if (!r) return std::unexpected(std::move(r.error()));
  AudioMetadata m;
  TAMBLIN_READ(m.path, r->get_with("path", json::read_path));
  TAMBLIN_READ(m.durationMs, r->get<std::uint64_t>("durationMs"));
  TAMBLIN_READ(m.sampleRate, r->get<std::uint32_t>("sampleRate"));
  TAMBLIN_READ(m.channels, r->get<std::uint64_t>("channels"));
  TAMBLIN_READ(m.format, r->get<std::string>("format"));
  TAMBLIN_READ(m.fileSize, r->get<std::uint64_t>("fileSize"));
  return m;
}

std::expected<WaveformPoint, Error> read_point(const json::Value& v) {
  auto r = json::RecordReader::open(v, kPointShape);
  if (!r) return std::unexpected(std::move(r.error()));
  WaveformPoint p;
  TAMBLIN_READ(p.offsetMs, r->get<std::uint64_t>("offsetMs"));
  // A NaN from either of these becomes 0 in finite_point when the session is normalised.
  TAMBLIN_READ(p.min, get_required_float<float>(*r, "min"));
  TAMBLIN_READ(p.max, get_required_float<float>(*r, "max"));
  TAMBLIN_READ(p.rms, optional_project_f32(*r, "rms"));
  return p;
}

std::expected<StemPaths, Error> read_stem_paths(const json::Value& v) {
  auto r = json::RecordReader::open(v, kStemPathsShape);
  if (!r) return std::unexpected(std::move(r.error()));
  StemPaths paths;
  for (StemKind kind : kAllStemKinds) {
    // The name finds the field and stem_index the slot, so the order of the keys in the document
    // does not matter.
    TAMBLIN_READ(paths.paths[stem_index(kind)], optional_path(*r, stem_kind_name(kind)));
  }
  return paths;
}

std::expected<StemState, Error> read_stem_state(const json::Value& v) {
  auto r = json::RecordReader::open(v, kStemStateShape);
  if (!r) return std::unexpected(std::move(r.error()));
  StemState s;
  // A missing volume is 1. A null one becomes NaN for the moment, and normalize then sets it to 1
  // as well.
  TAMBLIN_READ(s.volume, get_float<float>(*r, "volume", 1.0f));
  TAMBLIN_READ(s.muted, r->get_present_or<bool>("muted", false));
  TAMBLIN_READ(s.soloed, r->get_present_or<bool>("soloed", false));
  return s;
}

std::expected<std::map<std::string, StemState>, Error> read_stem_states(const json::Value& v) {
  // Stem states are a free map, not a record with a fixed shape, so entries under names that are
  // no stem kind are kept and written back on the next save.
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "a map"));
  std::map<std::string, StemState> states;
  for (const json::Member& m : v.as_object()) {
    auto s = read_stem_state(m.value);
    if (!s) return std::unexpected(std::move(s.error()));
    // A parsed object is a list of members and can repeat a key, while emplace would quietly keep
    // the first. The repeat is reported at the position of its key instead.
    if (!states.emplace(m.key, *s).second) {
      return std::unexpected(Error{"duplicate field `" + m.key.str() + "`", m.key_position.line,
                                   m.key_position.column});
    }
  }
  return states;
}

// Only the types are checked here. Whether the region is ordered and fits the track is decided in
// normalize, once the duration is known.
std::expected<LoopRegion, Error> read_loop(const json::Value& v) {
  auto r = json::RecordReader::open(v, kLoopShape);
  if (!r) return std::unexpected(std::move(r.error()));
  LoopRegion loop;
  TAMBLIN_READ(loop.startMs, r->get<std::uint64_t>("startMs"));
  TAMBLIN_READ(loop.endMs, r->get<std::uint64_t>("endMs"));
  TAMBLIN_READ(loop.enabled, r->get<bool>("enabled"));
  return loop;
}

std::expected<PlayerState, Error> read_player(const json::Value& v) {
  auto r = json::RecordReader::open(v, kPlayerShape);
  if (!r) return std::unexpected(std::move(r.error()));
  PlayerState p;
  TAMBLIN_READ(p.playing, r->get<bool>("playing"));
  TAMBLIN_READ(p.positionMs, r->get<std::uint64_t>("positionMs"));
  return p;
}

// An optional sub-record: absent or null is none.
template <class T, class Reader>
std::expected<std::optional<T>, Error> read_optional(const json::RecordReader& r,
                                                     std::string_view field, Reader read) {
  const json::Value* v = r.find(field);
  if (v == nullptr || v->is_null()) return std::optional<T>{};
  // `read` sees only a value that is present and not null, so the record readers passed in need no
  // case for either. Its error is passed on, so a malformed sub-record fails the load and is not
  // taken for an absent one.
  auto value = read(*v);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<T>(std::move(*value));
}

json::Value metadata_to_json(const AudioMetadata& m) {
  json::Value v = json::Value::object();
  // The path is converted like the other paths of the session, so bytes that are not valid UTF-8
  // cannot make the write fail; such a path does not read back as the same bytes.
  v.set("path", base::utf8_lossy(m.path))
      .set("durationMs", m.durationMs)
      .set("sampleRate", m.sampleRate)
      .set("channels", m.channels)
      .set("format", m.format)
      .set("fileSize", m.fileSize);
  return v;
}

json::Value point_to_json(const WaveformPoint& p) {
  json::Value v = json::Value::object();
  v.set("offsetMs", p.offsetMs).set("min", p.min).set("max", p.max);
  // Left out when there is none, which keeps long waveforms smaller.
  if (p.rms) v.set("rms", *p.rms);
  return v;
}

}  // namespace

// Builds the whole document in memory. Most absent values are written as null, but a missing
// masterInsert is left out.
json::Value session_to_json(const PracticeSession& s) {
  json::Value v = json::Value::object();
  // Paths are kept as the system gave them, which need not be text; the project
  // stores them as text, each ill-formed piece a U+FFFD, so that saving never fails.
  const auto path_text = [](const std::optional<std::string>& path) {
    return path ? json::Value(base::utf8_lossy(*path)) : json::Value();
  };
  v.set("currentAudioPath", path_text(s.currentAudioPath));
  v.set("audioMetadata", s.audioMetadata ? metadata_to_json(*s.audioMetadata) : json::Value());
  // A session without a waveform writes an empty array, which reads back as an empty list and not
  // as a null pointer. The chord timeline below behaves the same way.
  json::Value points = json::Value::array();
  if (s.waveform) {
    points.as_array().reserve(s.waveform->size());
    for (const WaveformPoint& p : *s.waveform) points.push(point_to_json(p));
  }
  v.set("waveform", std::move(points));
  json::Value paths = json::Value::object();
  // Each stem kind gets a key, with null for a stem that has no path.
  for (StemKind kind : kAllStemKinds) {
    paths.set(std::string(stem_kind_name(kind)), path_text(s.stemPaths.path(kind)));
  }
  v.set("stemPaths", std::move(paths));
  json::Value states = json::Value::object();
  for (const auto& [key, state] : s.stemStates) {
    json::Value st = json::Value::object();
    st.set("volume", state.volume).set("muted", state.muted).set("soloed", state.soloed);
    // The key comes from a map and is therefore unique, so the member can be appended directly.
    states.as_object().push_back(json::Member{key, std::move(st), {}});
  }
  v.set("stemStates", std::move(states));
  v.set("masterVolume", s.masterVolume);
  if (s.masterInsert) v.set("masterInsert", *s.masterInsert);
  v.set("speedFactor", s.speedFactor);
  v.set("pitchShift", s.pitchShift);
  v.set("bpm", json::Value::optional(s.bpm));
  v.set("keySignature", s.keySignature ? key_signature_to_json(*s.keySignature) : json::Value());
  json::Value chords = json::Value::array();
  if (s.chordTimeline) {
    for (const ChordTimelineEvent& e : *s.chordTimeline) {
      chords.push(chord_timeline_event_to_json(e));
    }
  }
  v.set("chordTimeline", std::move(chords));
  // No region is written as null, which read_optional turns back into none.
  if (s.loopRegion) {
    json::Value loop = json::Value::object();
    loop.set("startMs", s.loopRegion->startMs)
        .set("endMs", s.loopRegion->endMs)
        .set("enabled", s.loopRegion->enabled);
    v.set("loopRegion", std::move(loop));
  } else {
    v.set("loopRegion", json::Value());
  }
  json::Value player = json::Value::object();
  player.set("playing", s.playerState.playing).set("positionMs", s.playerState.positionMs);
  v.set("playerState", std::move(player));
  v.set("hostSync", s.hostSync);
  v.set("inputThru", s.inputThru);
  v.set("bypass", s.bypass);
  return v;
}

std::expected<std::string, json::JsonError> write_session_json(const PracticeSession& session) {
  return json::write(session_to_json(session));
}

// Starts from a default session and overwrites what the document holds. The first value that
// cannot be read ends the load with its error, so a half-read session is not returned.
std::expected<PracticeSession, json::JsonError> session_from_json(const json::Value& document) {
  auto opened = json::RecordReader::open(document, kSessionShape);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const json::RecordReader& r = *opened;
  PracticeSession s;
  TAMBLIN_READ(s.currentAudioPath, optional_path(r, "currentAudioPath"));
  TAMBLIN_READ(s.audioMetadata, read_optional<AudioMetadata>(r, "audioMetadata", read_metadata));
  // An absent key leaves the pointer as the default session has it. The points are read into a
  // plain vector first and become read-only when they are shared.
  if (const json::Value* v = r.find("waveform")) {
    auto points = json::read_list<WaveformPoint>(*v, read_point);
    if (!points) return std::unexpected(std::move(points.error()));
    s.waveform = std::make_shared<const std::vector<WaveformPoint>>(std::move(*points));
  }
  if (const json::Value* v = r.find("stemPaths")) TAMBLIN_READ(s.stemPaths, read_stem_paths(*v));
  // Replaces the map that the constructor filled, so stems missing from the document have no entry
  // until normalize adds them back.
  if (const json::Value* v = r.find("stemStates")) TAMBLIN_READ(s.stemStates, read_stem_states(*v));
  TAMBLIN_READ(s.masterVolume, get_float<float>(r, "masterVolume", 1.0f));
  TAMBLIN_READ(s.masterInsert, r.get_optional<std::string>("masterInsert"));
  TAMBLIN_READ(s.speedFactor, get_float<double>(r, "speedFactor", 1.0));
  TAMBLIN_READ(s.pitchShift, get_float<float>(r, "pitchShift", 0.0f));
  TAMBLIN_READ(s.bpm, optional_project_f32(r, "bpm"));
  // key_signature_from_json fits directly as the reader, since it takes a JSON value and returns a
  // value or an error.
  TAMBLIN_READ(s.keySignature,
               read_optional<KeySignature>(r, "keySignature", key_signature_from_json));
  if (const json::Value* v = r.find("chordTimeline")) {
    auto events = json::read_list<ChordTimelineEvent>(*v, chord_timeline_event_from_json);
    if (!events) return std::unexpected(std::move(events.error()));
    s.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>(std::move(*events));
  }
  // The region is stored as written, even when it is reversed or longer than the track.
  TAMBLIN_READ(s.loopRegion, read_optional<LoopRegion>(r, "loopRegion", read_loop));
  if (const json::Value* v = r.find("playerState")) TAMBLIN_READ(s.playerState, read_player(*v));
  TAMBLIN_READ(s.hostSync, r.get_present_or<bool>("hostSync", false));
  TAMBLIN_READ(s.inputThru, get_float<float>(r, "inputThru", 0.0f));
  TAMBLIN_READ(s.bypass, r.get_present_or<bool>("bypass", false));
  // Must come last: the loop check needs the duration from the metadata, and the NaN placeholders
  // of the float readers have to be gone before the session is used.
  s.normalize();
  return s;
}

// Syntax errors from the parser and errors about fields come back as the same error type, so a
// caller handles both in one place.
std::expected<PracticeSession, json::JsonError> read_session_json(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return std::unexpected(std::move(document.error()));
  return session_from_json(*document);
}

}  // namespace tamblin
