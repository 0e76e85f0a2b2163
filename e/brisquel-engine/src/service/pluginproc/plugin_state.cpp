/*
 * Saves the engine's settings and score as a framed JSON blob and restores them from one. Saving
 * drains the worker's messages, fills a PluginStateWire and frames its text. Restoring looks at
 * the leading magic: a host stem import queues a transcription of the named audio file, and other
 * bytes are decoded, checked and then copied into the members. The checks finish before a member
 * changes, so a refused state has no partial effect.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "base/tempo_range.h"
#include "brisquel/domain/score_json.h"
#include "brisquel/domain/score_rules.h"
#include "brisquel/service/pluginproc/melody_engine.h"
#include "vst3/host_stem_import.h"
#include "vst3/plugin_defaults.h"
#include "vst3/state_blob.h"

namespace brisquel {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

// These spellings are stored in saved projects, so changing one affects how existing states are
// read.
constexpr std::array<std::string_view, 2> kInputModeNames{"audio", "midi"};
using InputModeCodec = json::NameCodec<InputMode, kInputModeNames>;

constexpr json::Field<PluginStateWire> kWireFields[] = {
    field<&PluginStateWire::inputMode, InputModeCodec>("inputMode"),
    field<&PluginStateWire::midiOutEnabled>("midiOutEnabled"),
    field<&PluginStateWire::synthEnabled>("synthEnabled"),
    field<&PluginStateWire::audioThruEnabled>("audioThruEnabled"),
    field<&PluginStateWire::synthLevel>("synthLevel"),
    field<&PluginStateWire::originBeats>("originBeats"),
    field<&PluginStateWire::presetId>("presetId", Presence::Default),
    field<&PluginStateWire::title>("title"),
    field<&PluginStateWire::score, json::OptionalCodec<SingleTrackScoreCodec>>(
        "score", Presence::Default, true),
};
constexpr json::RecordTable<PluginStateWire> kWire{"PluginStateWire", kWireFields};
using WireCodec = json::RecordCodec<PluginStateWire, kWire>;

}  // namespace

std::string plugin_state_to_json(const PluginStateWire& wire) {
  return json::to_text<WireCodec>(wire);
}

std::expected<PluginStateWire, json::JsonError> plugin_state_from_json(const json::Value& value) {
  return WireCodec::read(value);
}

// Repairs what has an obvious fallback, such as the level and the origin, and refuses the rest
// with a text. The score is normalized before its limits are tested, so the limits apply to the
// form that would be kept.
std::expected<PluginStateWire, std::string> decode_plugin_state(
    std::span<const std::uint8_t> bytes) {
  auto wire = vst3::read_plugin_state_blob(vst3::kSynthesizerStateMagic, vst3::kPluginStateVersion,
                                           bytes, plugin_state_from_json);
  if (!wire) return std::unexpected(vst3::error_text(wire.error()));
  PluginStateWire& w = *wire;
  w.synthLevel = vst3::restored_synth_level(w.synthLevel);
  // An origin of -3, NaN or infinity becomes 0 instead of failing the whole state.
  if (!std::isfinite(w.originBeats) || w.originBeats < 0.0) w.originBeats = 0.0;
  // A host project may hold a state that no engine wrote: the score gets the
  // rules every other door applies, and a state refused here leaves the engine as
  // it was, while the host keeps the saved bytes.
  if (w.score) {
    normalize_score(*w.score);
    if (auto text = score_limit_violation(*w.score)) return std::unexpected(std::string(*text));
  }
  if (w.title.find('\0') != std::string::npos)
    return std::unexpected(std::string("The title contains a NUL character."));
  if (w.presetId.find('\0') != std::string::npos)
    return std::unexpected(std::string("The preset id contains a NUL character."));
  // Written back compact, the state may take more bytes than it came in (a 0 is
  // written 0.0): one that could not be saved again is refused now.
  if (vst3::kPluginStateHeaderBytes + plugin_state_to_json(w).size() > kMaxSavedStateBytes)
    return std::unexpected(std::string("The melody is too large to be saved with the project."));
  // w is a reference into the local result, so without the move the whole score would be copied.
  return std::move(w);
}

std::vector<std::uint8_t> MelodyEngine::save_state() {
  // A result that has already arrived is applied first, so the saved project holds it.
  take_messages();
  PluginStateWire wire;
  wire.inputMode = input_mode_;
  wire.midiOutEnabled = midi_out_enabled_;
  wire.synthEnabled = synth_enabled_;
  wire.audioThruEnabled = audio_thru_enabled_;
  wire.synthLevel = synth_level_;
  wire.originBeats = origin_beats_;
  wire.presetId = synth_.preset_id();
  wire.title = title_;
  wire.score = score_;
  auto text = json::try_to_text<WireCodec>(wire);
  // An empty vector means that nothing could be saved, either because the text failed here or the
  // framing did below.
  if (!text) return {};
  auto blob =
      vst3::frame_plugin_state(vst3::kSynthesizerStateMagic, vst3::kPluginStateVersion, *text);
  if (!blob) return {};
  return std::move(*blob);
}

std::expected<void, std::string> MelodyEngine::restore_state(std::span<const std::uint8_t> bytes) {
  // Tested first, because a stem import carries its own magic and decode_plugin_state expects the
  // synthesizer's.
  if (vst3::starts_with_host_stem_magic(bytes)) {
    auto value =
        vst3::read_plugin_state_blob(vst3::kHostStemImportMagic, vst3::kPluginStateVersion, bytes);
    if (!value) return std::unexpected(vst3::error_text(value.error()));
    auto stem = vst3::host_stem_import_from_json(*value);
    if (!stem) {
      return std::unexpected(vst3::error_text(vst3::PluginStateError::make(
          vst3::PluginStateError::Kind::Codec, 0, stem.error().text())));
    }
    // The hand-over takes the tempo as written and ignores one outside the host range.
    float tempo = static_cast<float>(transport_.tempo);
    // With a host tempo of 120 and a written tempo of 90 inside the range, the job gets 90. If the
    // tempo is absent or out of range, it gets 120.
    if (const auto& written = stem->tempo_bpm; written && base::kHostTempoRange.holds(*written)) {
      tempo = *written;
      // Stays in place until the next block brings the host's own transport.
      transport_.tempo = tempo;
    }
    // Success here means that the job is queued; the score arrives later as a worker message.
    queue_full_track(stem->audio_path, tempo);
    return {};
  }

  auto decoded = decode_plugin_state(bytes);
  // Nothing in the engine has changed up to this point, so returning keeps its current score and
  // settings.
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  PluginStateWire& w = *decoded;
  // Cancelled directly, since set_input_mode would skip this when the restored mode equals the
  // current one.
  worker_->cancel_capture();
  job_text_.reset();
  input_mode_ = w.inputMode;
  midi_out_enabled_ = w.midiOutEnabled;
  synth_enabled_ = w.synthEnabled;
  audio_thru_enabled_ = w.audioThruEnabled;
  synth_level_ = w.synthLevel;
  origin_beats_ = w.originBeats;
  synth_.select_preset(w.presetId);
  title_ = std::move(w.title);
  install_score(std::move(w.score));
  // Reads the origin and score set above, so it has to follow both.
  publish_score();
  notice_.reset();
  // Tests the member, because w.score has been moved from. A title of "Aria" with 12 notes gives
  // "Restored Aria (12 notes)".
  if (score_) {
    status_ = "Restored " + title_ + " (" + std::to_string(score_->notes.size()) + " notes)";
  } else {
    status_ = std::string(kReadyStatus);
  }
  bump();
  return {};
}

}  // namespace brisquel
