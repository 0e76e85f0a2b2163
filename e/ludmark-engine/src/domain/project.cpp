/*
 * Defines how a project document is read from and written to JSON. The record tables nest the way
 * the document does: a Project lists assets and tracks, a Track lists clips and may hold a vocal
 * plugin slot, and a Clip carries its time map, notes, edits and voices. Each codec passes one
 * table to read_record and write_record, so both directions use the same keys. The time map is the
 * exception, since its markers are decoded as a list and must then be accepted by
 * TimeMap::from_points. The tables here refuse unknown keys, so a misspelled key is reported and
 * not silently lost.
 */
#include "ludmark/domain/project.h"

#include <string_view>

#include "base/uuid_json.h"
#include "ludmark/domain/identifier_codec.h"
#include "ludmark/domain/note_edit_json.h"
#include "ludmark/domain/reference_json.h"
#include "ludmark/domain/target_json.h"
#include "ludmark/domain/voice_json.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::OptionalCodec;
using json::Presence;

namespace {

// As with other name lists, the order ties each name to its TransientSource value, so new names
// must follow the order of the enum.
constexpr std::string_view kTransientSources[] = {"corrected", "recording"};
using TransientNames = json::NameCodec<TransientSource, kTransientSources>;

using resample::WarpMarker;
// A marker pairs a source frame with the render frame it lands on. Both are required, as half a
// marker could not place anything.
constexpr json::Field<WarpMarker> kMarkerFields[] = {
    field<&WarpMarker::source>("source"),
    field<&WarpMarker::render>("render"),
};
constexpr json::RecordTable<WarpMarker> kMarker{"WarpMarker", kMarkerFields,
                                                json::UnknownFields::Refuse};

// Every key may be missing, so an empty tuning record is valid and gives the defaults of
// TuningSettings. The rules are optional in a second sense: the member itself can be empty.
constexpr json::Field<TuningSettings> kTuningFields[] = {
    field<&TuningSettings::concert_pitch_hz>("concertPitch", Presence::Default),
    field<&TuningSettings::rules, OptionalCodec<TargetRulesCodec>>("rules", Presence::Default),
    field<&TuningSettings::automatic>("automatic", Presence::Default),
};
constexpr json::RecordTable<TuningSettings> kTuning{"TuningSettings", kTuningFields,
                                                    json::UnknownFields::Refuse, true, 0};

using OptionalText = OptionalCodec<json::Codec<std::string>>;
// These predicates accompany the optional text members in the table below. They test for presence,
// not content, so an empty string still counts as a value.
constexpr bool has_uid(const VocalPluginSlot& s) { return s.plugin_uid.has_value(); }
constexpr bool has_preset(const VocalPluginSlot& s) { return s.preset_name.has_value(); }
constexpr bool has_state(const VocalPluginSlot& s) { return s.state_b64.has_value(); }
// Only the product id and the plugin name are required. A slot may lack a uid, a preset name and a
// saved state, and each of these then stays empty, which differs from holding an empty string.
constexpr json::Field<VocalPluginSlot> kSlotFields[] = {
    field<&VocalPluginSlot::product_id>("productId"),
    field<&VocalPluginSlot::plugin_uid, OptionalText>("pluginUid", Presence::Default, false,
                                                      has_uid),
    field<&VocalPluginSlot::plugin_name>("pluginName"),
    field<&VocalPluginSlot::bypassed>("bypassed", Presence::Default),
    field<&VocalPluginSlot::preset_name, OptionalText>("presetName", Presence::Default, false,
                                                       has_preset),
    field<&VocalPluginSlot::preset_is_user>("presetIsUser", Presence::Default),
    field<&VocalPluginSlot::state_b64, OptionalText>("stateB64", Presence::Default, false,
                                                     has_state),
};
constexpr json::RecordTable<VocalPluginSlot> kSlot{"VocalPluginSlot", kSlotFields,
                                                   json::UnknownFields::Refuse, true, 3};

// One predicate per optional part of a clip, used in the rows below. Optional members are tested
// for a value and lists for being non-empty, so a clip with a present but empty note sequence
// still has notes, while one with an empty edit list has no edits.
constexpr bool has_notes(const Clip& c) { return c.notes.has_value(); }
constexpr bool has_edits(const Clip& c) { return !c.note_edits.empty(); }
constexpr bool has_selections(const Clip& c) { return !c.selections.empty(); }
constexpr bool has_formants(const Clip& c) { return !c.note_formants.empty(); }
constexpr bool has_regions(const Clip& c) { return !c.target_regions.empty(); }
constexpr bool has_voices(const Clip& c) { return !c.voices.empty(); }
constexpr bool has_reference(const Clip& c) { return c.reference.has_value(); }
constexpr bool has_alignment(const Clip& c) { return c.reference_alignment.has_value(); }
// The first five keys are required: without an id, asset, name, position and time map a clip
// cannot be placed. The rest may be missing. A clip without notes is meaningful and not the same
// as one with an empty sequence: change detection falls back to the asset's analysed notes only
// when the clip has none of its own.
constexpr json::Field<Clip> kClipFields[] = {
    field<&Clip::id, IdentifierCodec<ClipId>>("id"),
    field<&Clip::asset, IdentifierCodec<AssetId>>("asset"),
    field<&Clip::name>("name"),
    field<&Clip::position>("position"),
    field<&Clip::time_map, TimeMapCodec>("timeMap"),
    field<&Clip::warp_transients, TransientSourceCodec>("warpTransients", Presence::Default),
    field<&Clip::voice_warp_transients, TransientSourceCodec>("voiceWarpTransients",
                                                              Presence::Default),
    field<&Clip::notes, OptionalCodec<NoteSequenceCodec>>("notes", Presence::Default, false,
                                                          has_notes),
    field<&Clip::note_edits, ListCodec<NoteEditCodec>>("noteEdits", Presence::Default, false,
                                                       has_edits),
    field<&Clip::selections, ListCodec<SelectionEditCodec>>("selections", Presence::Default,
                                                            false, has_selections),
    field<&Clip::note_formants, ListCodec<NoteFormantCodec>>("noteFormants", Presence::Default,
                                                             false, has_formants),
    field<&Clip::target_regions, ListCodec<TargetRegionCodec>>("targetRegions",
                                                               Presence::Default, false,
                                                               has_regions),
    field<&Clip::voices, ListCodec<VoiceSpecCodec>>("voices", Presence::Default, false,
                                                    has_voices),
    field<&Clip::reference, OptionalCodec<ReferenceTrackCodec>>("reference", Presence::Default,
                                                                false, has_reference),
    field<&Clip::reference_alignment, OptionalCodec<SavedAlignmentCodec>>(
        "referenceAlignment", Presence::Default, false, has_alignment),
};
constexpr json::RecordTable<Clip> kClip{"Clip", kClipFields, json::UnknownFields::Refuse, true,
                                        5};

constexpr bool has_slot(const Track& t) { return t.vocal_plugin.has_value(); }
// A track needs its mix settings and its clip list, even if that list is empty, while the
// correction patch and the vocal plugin may be missing. A clip that fails to read makes the track
// fail, and with it the project.
constexpr json::Field<Track> kTrackFields[] = {
    field<&Track::id, IdentifierCodec<TrackId>>("id"),
    field<&Track::name>("name"),
    field<&Track::gain_db>("gainDb"),
    field<&Track::pan>("pan"),
    field<&Track::mute>("mute"),
    field<&Track::solo>("solo"),
    field<&Track::clips, ListCodec<ClipCodec>>("clips"),
    field<&Track::correction, ParameterPatchCodec>("correction", Presence::Default),
    field<&Track::vocal_plugin, OptionalCodec<VocalPluginSlotCodec>>(
        "vocalPlugin", Presence::Default, false, has_slot),
};
constexpr json::RecordTable<Track> kTrack{"Track", kTrackFields, json::UnknownFields::Refuse,
                                          true, 7};

// Render and export settings must be present, while correction, formant and tuning fall back to
// their defaults, so a document without those three keys still loads.
constexpr json::Field<Project> kProjectFields[] = {
    field<&Project::id, base::UuidCodec>("id"),
    field<&Project::name>("name"),
    field<&Project::assets, ListCodec<AudioAssetCodec>>("assets"),
    field<&Project::tracks, ListCodec<TrackCodec>>("tracks"),
    field<&Project::render, RenderSettingsCodec>("render"),
    field<&Project::export_settings, ExportSettingsCodec>("export"),
    field<&Project::correction, CorrectionParamsCodec>("correction", Presence::Default),
    field<&Project::formant, FormantSettingsCodec>("formant", Presence::Default),
    field<&Project::tuning, TuningSettingsCodec>("tuning", Presence::Default),
};
constexpr json::RecordTable<Project> kProject{"Project", kProjectFields,
                                              json::UnknownFields::Refuse, true, 6};

}  // namespace

std::expected<TransientSource, JsonError> TransientSourceCodec::read(const Value& v) {
  return TransientNames::read(v);
}
void TransientSourceCodec::write(Writer& w, TransientSource s) { TransientNames::write(w, s); }

std::expected<WarpMarker, JsonError> WarpMarkerCodec::read(const Value& v) {
  return json::read_record(v, kMarker);
}
void WarpMarkerCodec::write(Writer& w, const WarpMarker& m) { json::write_record(w, m, kMarker); }

std::expected<resample::TimeMap, JsonError> TimeMapCodec::read(const Value& v) {
  // The JSON form is a bare list of markers, without an object around it. The first bad marker
  // ends the read with its own error, before the map as a whole is looked at.
  auto markers = ListCodec<WarpMarkerCodec>::read(v);
  if (!markers) return std::unexpected(std::move(markers.error()));
  // Each marker can be well formed and the list still not make a usable map. That judgement is
  // left to from_points, so a map can't get in through JSON past the rule the rest of the program
  // uses.
  auto map = resample::TimeMap::from_points(std::move(*markers));
  // The error is tied to the whole list because the rule concerns the markers together.
  if (!map) return std::unexpected(json::custom_error(v, resample::error_text(map.error())));
  return std::move(*map);
}
// Mirrors the read: only the markers are written, in the map's own order, and from_points rebuilds
// the map from them. A map with two markers gives an array of two marker records. Anything a
// TimeMap might hold beyond its markers would need a place here and in the read.
void TimeMapCodec::write(Writer& w, const resample::TimeMap& map) {
  w.begin_array();
  for (const WarpMarker& m : map.markers()) WarpMarkerCodec::write(w, m);
  w.end_array();
}

std::expected<TuningSettings, JsonError> TuningSettingsCodec::read(const Value& v) {
  return json::read_record(v, kTuning);
}
void TuningSettingsCodec::write(Writer& w, const TuningSettings& t) {
  json::write_record(w, t, kTuning);
}
std::expected<VocalPluginSlot, JsonError> VocalPluginSlotCodec::read(const Value& v) {
  return json::read_record(v, kSlot);
}
void VocalPluginSlotCodec::write(Writer& w, const VocalPluginSlot& s) {
  json::write_record(w, s, kSlot);
}
std::expected<Clip, JsonError> ClipCodec::read(const Value& v) {
  // The clip's time map is checked as part of this read. Links between records, such as whether
  // the asset id names a listed asset, are not looked at by the table.
  return json::read_record(v, kClip);
}
void ClipCodec::write(Writer& w, const Clip& c) { json::write_record(w, c, kClip); }
std::expected<Track, JsonError> TrackCodec::read(const Value& v) {
  return json::read_record(v, kTrack);
}
void TrackCodec::write(Writer& w, const Track& t) { json::write_record(w, t, kTrack); }
std::expected<Project, JsonError> ProjectCodec::read(const Value& v) {
  return json::read_record(v, kProject);
}
void ProjectCodec::write(Writer& w, const Project& p) { json::write_record(w, p, kProject); }

}  // namespace ludmark
