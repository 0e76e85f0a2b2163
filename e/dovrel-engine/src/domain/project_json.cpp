/*
 * Converts a Project to JSON text and back, using a table of named fields for each record type.
 * Reading fills a plain ProjectRecord first, builds a Clock from its data, which can fail, and
 * then moves the parts into a Project. Writing names the project's keys by hand and hands the
 * nested records to the same codecs that read them. Nothing here calls Project::validate, so
 * ranges, ordering and unique ids remain for the caller to check.
 */
#include "dovrel/domain/project_json.h"

#include <algorithm>
#include <cstddef>

#include "json_fields.h"

namespace dovrel {

namespace json = base::json;
using json::ListCodec;
using json::OptionalCodec;
using json::Presence;

namespace {

// These spellings are part of the saved format: changing one affects text that has already been
// written.
constexpr std::string_view kGridNames[] = {"Eighth", "Sixteenth", "ThirtySecond", "Triplet"};
constexpr std::string_view kHandNames[] = {"Right", "Left"};
using GridCodec = json::NameCodec<Grid, kGridNames>;
using HandCodec = json::NameCodec<Hand, kHandNames>;

constexpr json::Field<Tempo> kTempoFields[] = {
    keyed<"tick", &Tempo::tick>(),
    keyed<"micros", &Tempo::micros>(),
};
constexpr json::RecordTable<Tempo> kTempo{"Tempo", kTempoFields};
using TempoCodec = json::RecordCodec<Tempo, kTempo>;

constexpr json::Field<Meter> kMeterFields[] = {
    keyed<"tick", &Meter::tick>(),
    keyed<"beats", &Meter::beats>(),
    keyed<"unit", &Meter::unit>(),
};
constexpr json::RecordTable<Meter> kMeter{"Meter", kMeterFields};
using MeterCodec = json::RecordCodec<Meter, kMeter>;

// ClockDataCodec uses this table for both reading and writing, so one change here alters both
// directions.
constexpr json::Field<ClockData> kClockFields[] = {
    keyed<"ppq", &ClockData::ppq>(),
    json::field<&ClockData::tempos, ListCodec<TempoCodec>>("tempos"),
    json::field<&ClockData::meters, ListCodec<MeterCodec>>("meters"),
};
constexpr json::RecordTable<ClockData> kClock{"ClockData", kClockFields};

// confidence is the one optional member, hence the OptionalCodec and Presence::Default. validate
// checks its range just when a value is present.
constexpr json::Field<Note> kNoteFields[] = {
    keyed<"id", &Note::id>(),
    keyed<"start", &Note::start>(),
    keyed<"end", &Note::end>(),
    keyed<"pitch", &Note::pitch>(),
    keyed<"velocity", &Note::velocity>(),
    keyed<"hand", &Note::hand, HandCodec>(),
    keyed<"confidence", &Note::confidence, OptionalCodec<json::Codec<float>>>(Presence::Default),
};
constexpr json::RecordTable<Note> kNote{"Note", kNoteFields};
using NoteCodec = json::RecordCodec<Note, kNote>;

// Unlike in Note, confidence is a plain value here and carries no Presence::Default.
constexpr json::Field<Chord> kChordFields[] = {
    keyed<"start", &Chord::start>(),
    keyed<"end", &Chord::end>(),
    keyed<"label", &Chord::label>(),
    keyed<"confidence", &Chord::confidence>(),
};
constexpr json::RecordTable<Chord> kChord{"Chord", kChordFields};
using ChordCodec = json::RecordCodec<Chord, kChord>;

constexpr json::Field<TonalKey> kKeyFields[] = {
    keyed<"tonic", &TonalKey::tonic>(),
    keyed<"minor", &TonalKey::minor>(),
    keyed<"fifths", &TonalKey::fifths>(),
};
constexpr json::RecordTable<TonalKey> kKey{"TonalKey", kKeyFields};
using KeyCodec = json::RecordCodec<TonalKey, kKey>;

// The project as read, before its clock is built.
struct ProjectRecord {
  // The clock is held as plain ClockData because turning it into a Clock can fail, and that
  // failure needs its own error. The other members go into Project as they are.
  std::string title;
  ClockData clock;
  std::vector<Note> notes;
  std::vector<Chord> chords;
  std::optional<TonalKey> key;
  std::uint64_t end_tick = 0;
  std::uint64_t score_origin = 0;
  // Zero lies below the lowest split that Project::validate accepts (21), so it serves as a
  // placeholder until the field is read.
  std::uint8_t split = 0;
  Grid grid = Grid::Sixteenth;
  std::uint64_t next_id = 0;
};

// Order matters: ProjectCodec::read expects the clock at index 1 when the record comes as an
// array, so "clock" must stay the second entry. The key names must also match those that
// ProjectCodec::write spells out.
constexpr json::Field<ProjectRecord> kProjectFields[] = {
    keyed<"title", &ProjectRecord::title>(),
    json::field<&ProjectRecord::clock, ClockDataCodec>("clock"),
    json::field<&ProjectRecord::notes, ListCodec<NoteCodec>>("notes"),
    json::field<&ProjectRecord::chords, ListCodec<ChordCodec>>("chords"),
    json::field<&ProjectRecord::key, OptionalCodec<KeyCodec>>("key", Presence::Default),
    keyed<"end_tick", &ProjectRecord::end_tick>(),
    keyed<"score_origin", &ProjectRecord::score_origin>(Presence::Default),
    keyed<"split", &ProjectRecord::split>(),
    keyed<"grid", &ProjectRecord::grid, GridCodec>(),
    keyed<"next_id", &ProjectRecord::next_id>(),
};
constexpr json::RecordTable<ProjectRecord> kProject{"Project", kProjectFields};

}  // namespace

std::expected<ClockData, json::JsonError> ClockDataCodec::read(const json::Value& v) {
  return json::read_record(v, kClock);
}

void ClockDataCodec::write(json::Writer& w, const ClockData& clock) {
  json::write_record(w, clock, kClock);
}

// Returns the first failure, whether from the record's structure or from building the clock. The
// record is taken apart by moves, so its title, notes and chords must not be used after they are
// handed over.
std::expected<Project, json::JsonError> ProjectCodec::read(const json::Value& v) {
  auto record = json::read_record(v, kProject);
  if (!record) return std::unexpected(std::move(record.error()));
  auto clock = Clock::from_data(record->clock);
  if (!clock) {
    // Points the error at the clock value instead of the whole project. An object is searched by
    // key, and an array uses its second element, the clock's place in kProjectFields. If neither
    // applies, the error refers to v itself.
    const json::Value* at = v.is_object() ? v.find("clock") : nullptr;
    if (v.is_array() && v.as_array().size() > 1) at = &v.as_array()[1];
    return std::unexpected(
        json::custom_error(at != nullptr ? *at : v, std::string(midi::error_text(clock.error()))));
  }
  // The constructor takes just the title and clock, and the rest is assigned one by one. A new
  // field therefore needs a line here, an entry in ProjectRecord and kProjectFields, and a key in
  // write.
  Project p(std::move(record->title), std::move(*clock));
  p.notes = std::move(record->notes);
  p.chords = std::move(record->chords);
  p.key = record->key;
  p.end_tick = record->end_tick;
  p.score_origin = record->score_origin;
  p.split = record->split;
  p.grid = record->grid;
  p.next_id = record->next_id;
  return p;
}

// kProject describes ProjectRecord, not Project, so the keys are written out here. They follow the
// table's order.
void ProjectCodec::write(json::Writer& w, const Project& p) {
  w.begin_object();
  w.key("title");
  w.string(p.title);
  w.key("clock");
  // A live Clock has no codec here; to_data gives the plain form that Clock::from_data accepts on
  // reading.
  ClockDataCodec::write(w, p.clock.to_data());
  w.key("notes");
  ListCodec<NoteCodec>::write(w, p.notes);
  w.key("chords");
  ListCodec<ChordCodec>::write(w, p.chords);
  w.key("key");
  OptionalCodec<KeyCodec>::write(w, p.key);
  w.key("end_tick");
  w.integer(p.end_tick);
  w.key("score_origin");
  w.integer(p.score_origin);
  w.key("split");
  w.integer(p.split);
  w.key("grid");
  GridCodec::write(w, p.grid);
  w.key("next_id");
  w.integer(p.next_id);
  w.end_object();
}

// The reservation is an estimate, not a limit: 1000 notes and 100 chords reserve 256 + 96000 +
// 6400 = 102656 bytes, and longer text still grows the string.
std::expected<std::string, json::JsonError> project_to_json(const Project& project) {
  std::string out;
  // Roughly a hundred bytes a note; one reservation keeps large scores from
  // growing the text many times.
  out.reserve(256 + project.notes.size() * 96 + project.chords.size() * 64);
  json::Writer w(out);
  ProjectCodec::write(w, project);
  // The text is returned only after finish succeeds; on failure the partial output is dropped and
  // the caller gets the writer's error.
  if (auto done = w.finish(); !done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<Project, json::JsonError> project_from_json(std::string_view text) {
  return json::from_text<ProjectCodec>(text);
}

}  // namespace dovrel
