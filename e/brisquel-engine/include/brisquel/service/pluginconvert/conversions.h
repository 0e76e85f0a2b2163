#pragma once
// The conversions the melody engine's job thread runs: a take of notes captured
// from the host or a Standard MIDI File becomes a repaired score, and a score
// becomes the playback content of the preview synthesizer. Each failure is one
// text the editor shows unchanged. [job thread or engine lock, allocates]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "brisquel/domain/score.h"
#include "brisquel/infra/midi/score_midi.h"
#include "brisquel/service/pluginproc/jobs.h"
#include "vst3/midi_capture.h"

namespace brisquel {

// The title of an imported file: its name without the extension when that is
// UTF-8 and not blank (kept untrimmed), else "Imported Melody".
std::string file_title(const std::filesystem::path& path);

// Notes in take order; at least 40 ms long, velocity 0 played as 1; tempo of the
// take within 20..300 (120 when not finite). "No MIDI melody notes were captured."
std::expected<SingleTrackScore, std::string> convert_captured_midi(const vst3::CapturedMidi& take);

// The first melodic channel of the file (channel 10 only when nothing else sounds),
// timed through the file's tempo map.
std::expected<JobScore, std::string> import_midi_file(const std::filesystem::path& path);

// The notes in beats at the score's effective tempo; without a score no events,
// origin 0 and tempo 120.
PlayerContent score_to_playback_clip(const SingleTrackScore* score, std::uint64_t revision,
                                     double origin_beats);

// The job table of the product: every job through the conversions above and the
// audio road with the note model found under the resource roots.
JobBodies conversion_job_bodies();

}  // namespace brisquel
