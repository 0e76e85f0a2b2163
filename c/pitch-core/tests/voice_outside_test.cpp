// A harmony voice planned, rendered and exported as a user's export would be, then
// checked by an outside pitch tracker: Praat hears the voice at its MIDI guide's
// pitch, a major third above the lead, and nothing outside the guide.
// scripts/setup installs Praat.

#include <gtest/gtest.h>

#include <cmath>

#include "base/atomic_file.h"
#include "codec/export_writers.h"
#include "pitch/voices/voice_render.h"
#include "pitch_test/note_tracks.h"
#include "pitch_test/synthesis_fixtures.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace {

TEST(VoiceOutside, PraatHearsAMidiVoiceAtItsGuidePitchAndNothingOutside) {
  constexpr std::uint32_t kRate = 48000;
  constexpr std::uint64_t kHop = 768;
  const pitch::PitchTrack track =
      pitch_test::TrackBuilder(kRate).silence(4).hold(60, 150.0f).silence(4).build();
  auto audio =
      std::make_shared<const pcm::AudioBuffer>(pitch_test::vowel_mono(track.source_frames));
  auto curve =
      std::make_shared<const pitch::SourcePitchCurve>(*pitch::SourcePitchCurve::from_track(track));
  pitch::NoteSequence notes{kRate, track.source_frames, {}, 1};
  ASSERT_TRUE(notes.insert_note(track, 4 * kHop, 64 * kHop, std::nullopt));
  auto prepared = pitch::PreparedSource::prepare(audio, curve, pcm::CancelToken());
  ASSERT_TRUE(prepared);

  // The guide: F#3 (185.0 Hz, a major third above the 150 Hz lead) over 0.2 .. 0.5 s
  // of the note.
  const pitch::SampleSpan guide{9600, 24000};
  pitch::VoiceSpec spec{1, {}, pitch::VoiceMode{pitch::VoiceMode::Midi{{{guide, 54}}}}, {}};
  auto plan = pitch::plan_harmony_voices(spec, notes, *curve, 440.0, pcm::CancelToken());
  ASSERT_TRUE(plan) << pitch::error_text(plan.error());
  auto voice =
      pitch::render_voice_stem(*prepared, *plan, pitch::RenderProfile(pitch::RenderMode::Natural),
                               0, track.source_frames, pcm::CancelToken());
  ASSERT_TRUE(voice) << pitch::error_text(voice.error());

  testing_support::TempDir dir;
  const auto wav = dir / "voice.wav";
  auto written = base::write_file_atomically_at(
      wav, [&](const std::filesystem::path& temporary) -> std::expected<void, std::string> {
        auto sink = codec::FileSink::open(temporary);
        if (!sink) return std::unexpected(sink.error().text);
        auto r = codec::write_wav(*sink, voice->audio, codec::WavSampleFormat::Int24,
                                  codec::Dither::tpdf(42), pcm::CancelToken());
        if (!r) return std::unexpected(r.error().message());
        if (auto closed = sink->close(); !closed) return std::unexpected(closed.error().text);
        return {};
      });
  ASSERT_TRUE(written) << written.error().message;

  const double target_hz = 440.0 * std::exp2((54 - 69) / 12.0);
  int inside = 0;
  for (const testing_support::PitchEstimate& e :
       testing_support::praat_pitch(dir.path(), wav, 75, 600)) {
    const bool voiced = e.hz > 0.0;
    if (e.seconds > 0.23 && e.seconds < 0.47) {  // inside the guide, past Praat's window
      ASSERT_TRUE(voiced) << e.seconds;
      EXPECT_LT(std::fabs(1200.0 * std::log2(e.hz / target_hz)), 10.0) << e.seconds;
      ++inside;
    } else if (e.seconds > 0.55 || e.seconds < 0.15) {
      EXPECT_FALSE(voiced) << e.seconds << " " << e.hz;  // the gate silences the voice
    }
  }
  EXPECT_GE(inside, 20);
}

}  // namespace
