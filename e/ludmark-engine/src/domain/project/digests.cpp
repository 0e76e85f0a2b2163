/*
 * Builds the SHA-256 digests that identify engine records and the inputs of cached work. Two
 * functions hash a whole record through its JSON codec; the others hand cache_key a label and a
 * callback that writes the inputs as JSON in a fixed order. Digests chain: a pitch digest is an
 * input of the note, region, spectrum and prepared keys, so a change in pitch carries through to
 * them. Changing the order or form of what a callback writes changes the key for the same inputs.
 */
#include "ludmark/domain/project/digests.h"

#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/note_edit_json.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/target_json.h"

namespace ludmark {
namespace {

// Points a JSON writer at the hash, so the digest covers the text that Codec produces for the
// record. A writer error is returned in place of a digest, so output that broke off halfway never
// yields a usable value. The inner scope ends the writer's life before the hash is finished.
template <class Codec, class T>
std::expected<Digest, EngineError> record_digest(const T& record) {
  base::Sha256 digest;
  {
    base::json::Writer w(digest);
    Codec::write(w, record);
    if (auto done = w.finish(); !done) return std::unexpected(EngineError(std::move(done.error())));
  }
  return digest.finish();
}

// Shared by notes_key and note_region_key, so a change here alters both kinds of key. A split
// setting that is not written here cannot tell two keys apart.
void write_split_settings(base::json::Writer& w, const pitch::NoteSplitSettings& s) {
  w.begin_object();
  w.key("min_note_frames");
  w.unsigned_integer(s.min_note_frames);
  w.key("change_cents");
  w.f32(s.change_cents);
  w.key("reattack_db");
  w.f32(s.reattack_db);
  w.end_object();
}

// Writes a two-element array: start 100 and end 250 become [100,250].
void write_span(base::json::Writer& w, std::uint64_t start, std::uint64_t end) {
  w.begin_array();
  w.unsigned_integer(start);
  w.unsigned_integer(end);
  w.end_array();
}

}  // namespace

std::expected<Digest, EngineError> note_sequence_digest(const pitch::NoteSequence& notes) {
  return record_digest<NoteSequenceCodec>(notes);
}

std::expected<Digest, EngineError> pitch_track_digest(const pitch::PitchTrack& track) {
  return record_digest<PitchTrackCodec>(track);
}

// The asset's path and id are not written, so two assets that agree in fingerprint, rate, channels
// and frame count share one key.
std::expected<Digest, EngineError> decode_key(const AudioAsset& asset) {
  return cache_key("ludmark/decode-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, asset.fingerprint);
    w.unsigned_integer(asset.sample_rate);
    w.unsigned_integer(asset.channels);
    w.unsigned_integer(asset.source_frames);
  });
}

// The detector goes in as the text from detector_id, so the key follows that text and not the
// enum's number.
std::expected<Digest, EngineError> pitch_track_key(const AssetFingerprint& asset,
                                                   std::uint32_t sample_rate,
                                                   pitch::PitchDetector detector,
                                                   const pitch::ContourThresholds& thresholds) {
  return cache_key("project/pitch-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, asset);
    w.unsigned_integer(sample_rate);
    w.string(pitch::detector_id(detector));
    ContourThresholdsCodec::write(w, thresholds);
  });
}

// No asset is written: equal pitch digests with equal split settings give the same key, whatever
// audio they came from.
std::expected<Digest, EngineError> notes_key(const Digest& pitch,
                                             const pitch::NoteSplitSettings& settings) {
  return cache_key("project/notes-v3", [&](base::json::Writer& w) {
    write_digest(w, pitch);
    write_split_settings(w, settings);
  });
}

std::expected<Digest, EngineError> note_region_key(const AssetFingerprint& asset,
                                                   const Digest& pitch, pcm::SampleSpan region,
                                                   const pitch::NoteSplitSettings& settings) {
  return cache_key("project/note-region-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, asset);
    write_digest(w, pitch);
    write_span(w, region.start, region.end);
    write_split_settings(w, settings);
  });
}

std::expected<Digest, EngineError> spectrum_key(const Digest& pitch) {
  return cache_key("project/spectrum-v1", [&](base::json::Writer& w) { write_digest(w, pitch); });
}

std::expected<Digest, EngineError> prepared_key(const AssetFingerprint& asset, const Digest& pitch,
                                                std::optional<pitch::FrameSpan> range) {
  return cache_key("ludmark/prepared-v2", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, asset);
    write_digest(w, pitch);
    // An absent range is written as null, which keeps it distinct from a real range such as [0,0].
    if (range) {
      write_span(w, range->first, range->second);
    } else {
      w.null();
    }
  });
}

namespace {

void write_identity(base::json::Writer& w, const AnalysisIdentity& identity) {
  w.begin_object();
  w.key("pitch");
  write_digest(w, identity.pitch);
  w.key("notes");
  write_digest(w, identity.notes);
  w.end_object();
}

void write_correction(base::json::Writer& w, const pitch::CorrectionEdits& c) {
  w.begin_object();
  w.key("global");
  CorrectionParamsCodec::write(w, c.global);
  w.key("track");
  ParameterPatchCodec::write(w, c.track);
  w.key("notes");
  base::json::ListCodec<NoteEditCodec>::write(w, c.notes);
  w.key("selections");
  base::json::ListCodec<SelectionEditCodec>::write(w, c.selections);
  w.end_object();
}

}  // namespace

// asset, curve and time_map are dereferenced without a check and must be set; only spans may be
// absent.
std::expected<Digest, EngineError> voice_input_key(const VoiceInputKey& r) {
  return cache_key("ludmark/voice-input-v3", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, *r.asset);
    write_digest(w, r.analysis);
    RenderModeCodec::write(w, r.engine);
    SourcePitchCurveCodec::write(w, *r.curve);
    w.f32(r.concert_pitch_hz);
    // Absent spans become null while an empty list becomes [], so the two cases get different
    // keys.
    if (r.spans) {
      w.begin_array();
      for (const pitch::FrameSpan& span : *r.spans) write_span(w, span.first, span.second);
      w.end_array();
    } else {
      w.null();
    }
    TimeMapCodec::write(w, *r.time_map);
  });
}

std::expected<Digest, EngineError> voice_render_key(const VoiceRenderKey& r) {
  return cache_key("ludmark/voice-v4", [&](base::json::Writer& w) {
    write_digest(w, r.request);
    TimeMapCodec::write(w, *r.time_map);
    TransientSourceCodec::write(w, r.source);
    w.unsigned_integer(r.sample_rate);
    write_span(w, r.window.first, r.window.second);
  });
}

// asset, time_map, correction, formant, render and tuning must be set, as they are dereferenced
// unconditionally. analysis and notes are optional and leave a null in their place when absent, so
// later values keep their positions.
std::expected<Digest, EngineError> lead_render_key(const LeadRenderKey& r) {
  return cache_key("ludmark/lead-v7", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, *r.asset);
    TimeMapCodec::write(w, *r.time_map);
    TransientSourceCodec::write(w, r.source);
    if (r.analysis) {
      write_identity(w, *r.analysis);
    } else {
      w.null();
    }
    // Formants and target regions are written in the order given, so the same entries in another
    // order give another key.
    w.begin_array();
    for (const NoteFormant& f : r.note_formants) NoteFormantCodec::write(w, f);
    w.end_array();
    w.begin_array();
    for (const harmony::TargetRegion& region : r.target_regions)
      TargetRegionCodec::write(w, region);
    w.end_array();
    write_correction(w, *r.correction);
    if (r.notes) {
      NoteSequenceCodec::write(w, *r.notes);
    } else {
      w.null();
    }
    FormantSettingsCodec::write(w, *r.formant);
    RenderSettingsCodec::write(w, *r.render);
    TuningSettingsCodec::write(w, *r.tuning);
    w.string(r.version == SourceVersion::Original ? "original" : "corrected");
    write_span(w, r.window.first, r.window.second);
  });
}

}  // namespace ludmark
