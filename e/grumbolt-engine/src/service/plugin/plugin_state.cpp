// Saving and restoring the plug-in state, and the host stem import.
#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/service/plugin/plugin_processor.h"
#include "grumbolt/service/transcribe/job_steps.h"
#include "vst3/host_stem_import.h"
#include "vst3/plugin_defaults.h"
#include "vst3/state_blob.h"

namespace grumbolt {

namespace {

constexpr std::uint16_t kStateVersion = 1;

}  // namespace

std::expected<PluginStateWire, std::string> decode_bass_state(std::span<const std::uint8_t> bytes) {
  // The framing's checks (and its JSON syntax errors) come first; the parsed
  // payload is then read as the state document.
  auto state = vst3::read_plugin_state_blob(vst3::kBassTranscriptionStateMagic, kStateVersion,
                                            bytes, read_plugin_state_value);
  if (!state) return std::unexpected(vst3::error_text(state.error()));
  PluginStateWire& w = *state;
  w.synthLevel = vst3::restored_synth_level(w.synthLevel);
  if (!std::isfinite(w.originBeats) || w.originBeats < 0.0) w.originBeats = 0.0;
  w.tempoBpm = session_tempo(w.tempoBpm);
  // A host project may hold a state no engine wrote: a time the exports cannot
  // write (an end at 2^64 - 1 ms) is refused, and the engine keeps what it had.
  if (auto late = session_time_violation(w.notes, w.chords))
    return std::unexpected(std::string(*late));
  sort_notes(w.notes);
  return std::move(*state);
}

std::vector<std::uint8_t> PluginProcessor::serialize_state() const {
  PluginStateWire w;
  w.inputMode = input_mode_;
  w.midiOutEnabled = midi_out_;
  w.synthEnabled = preview_synth_;
  w.audioThruEnabled = audio_thru_;
  w.synthLevel = synth_level_;
  w.originBeats = origin_;
  w.title = title_;
  w.tuning = tuning_;
  w.tempoBpm = tempo_;
  w.quantizeGrid = grid_;
  w.keySignature = key_;
  w.chords = chords_;
  w.notes = notes_;
  try {
    auto blob = vst3::frame_plugin_state(vst3::kBassTranscriptionStateMagic, kStateVersion,
                                         write_plugin_state_json(w));
    if (blob) return std::move(*blob);
  } catch (...) {
  }
  return {};
}

std::expected<void, std::string> PluginProcessor::restore_state(
    std::span<const std::uint8_t> bytes) {
  auto stem = vst3::decode_host_stem_import(bytes);
  if (!stem) return std::unexpected(vst3::error_text(stem.error()));
  if (*stem) {
    const vst3::HostStemImport& import = **stem;
    std::optional<float> tempo;
    if (import.tempo_bpm && base::kHostTempoRange.holds(*import.tempo_bpm)) {
      tempo = session_tempo(*import.tempo_bpm);
      set_tempo_cells(*tempo);
    }
    submit_full_track(import.audio_path, tempo.value_or(tempo_));
    return {};
  }

  auto decoded = decode_bass_state(bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  PluginStateWire& w = *decoded;
  discard_capture_and_busy();
  input_mode_ = w.inputMode;
  midi_out_ = w.midiOutEnabled;
  preview_synth_ = w.synthEnabled;
  audio_thru_ = w.audioThruEnabled;
  synth_level_ = w.synthLevel;
  origin_ = w.originBeats;
  title_ = std::move(w.title);
  set_tuning_cells(w.tuning);
  set_tempo_cells(w.tempoBpm);
  grid_ = w.quantizeGrid;
  key_ = std::move(w.keySignature);
  chords_ = std::move(w.chords);
  notes_ = std::move(w.notes);
  publish_preview();
  error_.reset();
  status_ = notes_.empty()
                ? std::string(kReadyStatus)
                : "Restored " + title_ + " (" + std::to_string(notes_.size()) + " notes)";
  changed();
  return {};
}

}  // namespace grumbolt
