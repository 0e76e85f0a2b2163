// The note onset spectrum: window geometry per source rate, where a frame's window
// reads, the flux of voiced frames after resets, and the checks of audio and track.

#include "pitch/notes/analysis/note_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "pitch_test/note_tracks.h"

namespace pitch {
namespace {

using pitch_test::TrackBuilder;

// Checks the onset flux on made-up tracks and audio whose answers can be worked out by hand.
// TrackBuilder lays out voiced and unvoiced frames, and silent or tone then makes audio of the
// same length and rate, because NoteSpectrum::analyze refuses audio that does not match its track.
// The flux tests call note_onset_flux directly with a click or a steady tone. The later ones go
// through analyze, which must give the same flux and turn down bad audio and misplaced frames. The
// click offsets rest on the decimation and window sizes of the geometry table.
TEST(SpectrumGeometry, DecimatesAboveFortyEightKilohertz) {
  struct Case {
    std::uint32_t rate;
    // Decimation step, rate after decimation, window length in decimated samples. 48001 is already
    // halved, and the division drops the remainder: 48001 / 2 = 24000. The window grows between
    // neighbouring rates, from 512 at 22050 to 1024 at 24000 and from 1024 at 44100 to 2048 at
    // 48000, and is still 256 at a rate of 50.
    SpectrumGeometry geometry;
  } cases[] = {
      {8000, {1, 8000, 256}},     {16000, {1, 16000, 512}},  {22050, {1, 22050, 512}},
      {44100, {1, 44100, 1024}},  {48000, {1, 48000, 2048}}, {48001, {2, 24000, 1024}},
      {88200, {2, 44100, 1024}},  {96000, {2, 48000, 2048}}, {176400, {4, 44100, 1024}},
      {192000, {4, 48000, 2048}}, {50, {1, 50, 256}},
  };
  for (const Case& c : cases) EXPECT_EQ(spectrum_geometry(c.rate), c.geometry) << c.rate;
}

// Zeros for exactly the track's length. Stereo doubles the count with left and right alternating,
// which is the layout the click is indexed by.
pcm::AudioBuffer silent(const PitchTrack& track, bool stereo = false) {
  const std::size_t n = track.source_frames * (stereo ? 2 : 1);
  return pcm::AudioBuffer(stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(),
                          std::vector<float>(n, 0.0f), track.source_rate);
}

TEST(NoteOnsetFlux, WindowsReadEveryDecimatedFrameAroundTheFrame) {
  // One voiced frame (10) in silent audio with one click: flux 1 when the click
  // falls on a sample the window reads with a non-zero weight, else 0. Window
  // starts at position - (g / 2) e; its first and last weights are 0.
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::int64_t offset;  // click position relative to frame 10's source position
    // At 96 kHz the window is 2048 samples two apart, from -2048 to 2046, so with zero weight at
    // both ends -2046 and 2044 are the outermost that count. At 44.1 kHz it is 1024 samples from
    // -512 to 511, and 510 is the last that counts.
    float flux;
  } cases[] = {
      {"96 kHz: second read sample", 96000, -2048 + 2, 1.0f},
      {"96 kHz: an odd frame is never read", 96000, -2048 + 3, 0.0f},
      {"96 kHz: one step before the window", 96000, -2048 - 2, 0.0f},
      {"96 kHz: last non-zero weight", 96000, 2 * 2046 - 2048, 1.0f},
      {"96 kHz: past the window", 96000, 2 * 2048 - 2048, 0.0f},
      {"44.1 kHz: second sample", 44100, -512 + 1, 1.0f},
      {"44.1 kHz: just before", 44100, -512 - 1, 0.0f},
      {"44.1 kHz: last non-zero weight", 44100, 510, 1.0f},
      {"44.1 kHz: past the window", 44100, 512, 0.0f},
      {"16 kHz: centre", 16000, 0, 1.0f},
      {"16 kHz: past the window", 16000, 256, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Frame 10 is the only voiced one, so it has no previous spectrum and any energy in its window
    // gives the full flux of 1.
    const PitchTrack track = TrackBuilder(c.rate).silence(10).hold(1, 220.0f).silence(9).build();
    for (bool stereo : {false, true}) {
      pcm::AudioBuffer audio = silent(track, stereo);
      const auto at = static_cast<std::int64_t>(track.frames[10].source_position) + c.offset;
      // In stereo the click goes into the left channel alone, at twice the frame index, and must
      // still give the same flux as in mono.
      audio.samples[static_cast<std::size_t>(at) * (stereo ? 2 : 1)] = 0.5f;
      auto flux = note_onset_flux(track, audio, track.frames, pcm::CancelToken());
      ASSERT_TRUE(flux) << flux.error();
      ASSERT_EQ(flux->size(), track.frames.size());
      EXPECT_NEAR((*flux)[10], c.flux, 1e-5f) << (stereo ? "stereo" : "mono");
    }
  }
}

// The sine sounds through the whole track, unvoiced frames included, so a zero flux there comes
// from the track's voicing and not from quiet audio. Planar stereo stores all left samples and
// then all right ones, unlike the alternating layout of silent.
pcm::AudioBuffer tone(const PitchTrack& track, double hz, bool planar_stereo = false) {
  const std::size_t n = track.source_frames;
  std::vector<float> x(planar_stereo ? 2 * n : n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(
        0.3 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / track.source_rate));
    if (planar_stereo) x[n + i] = x[i];
  }
  return pcm::AudioBuffer(planar_stereo ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(),
                          std::move(x), track.source_rate, planar_stereo);
}

TEST(NoteOnsetFlux, ResetsAtUnvoicedFramesAndIsSmallOnASteadyTone) {
  // Frames 0 to 9 are voiced, 10 to 12 unvoiced and 13 to 22 voiced again, while the tone goes on
  // without a break.
  const PitchTrack track = TrackBuilder(44100).hold(10, 220.0f).silence(3).hold(10, 220.0f).build();
  for (bool planar : {false, true}) {
    SCOPED_TRACE(planar ? "planar stereo" : "mono");
    auto flux =
        note_onset_flux(track, tone(track, 220.0, planar), track.frames, pcm::CancelToken());
    ASSERT_TRUE(flux) << flux.error();
    EXPECT_NEAR((*flux)[0], 1.0f, 1e-5f);   // the slice's first frame
    EXPECT_NEAR((*flux)[13], 1.0f, 1e-5f);  // first voiced frame after unvoiced ones
    for (std::size_t k : {10u, 11u, 12u}) EXPECT_EQ((*flux)[k], 0.0f);
    // Each of these frames follows a voiced one that holds the same tone. Frame 1 would not do:
    // the window of frame 0 starts 512 samples before the file, so its spectrum is not that of the
    // full tone.
    for (std::size_t k : {3u, 6u, 16u, 20u}) EXPECT_LT((*flux)[k], 0.05f) << k;
  }
  // A slice starts afresh: its first frame has no previous spectrum.
  auto slice =
      note_onset_flux(track, tone(track, 220.0),
                      std::span<const PitchFrame>(track.frames).subspan(5, 4), pcm::CancelToken());
  ASSERT_TRUE(slice);
  ASSERT_EQ(slice->size(), 4u);
  // Entry 0 is frame 5 of the track, in the middle of a voiced run, so the reset here comes from
  // the slice and not from the voicing.
  EXPECT_NEAR((*slice)[0], 1.0f, 1e-5f);
  EXPECT_LT((*slice)[1], 0.05f);
  // All unvoiced: all zeros.
  const PitchTrack unvoiced = TrackBuilder(44100).silence(8).build();
  auto zeros =
      note_onset_flux(unvoiced, tone(unvoiced, 220.0), unvoiced.frames, pcm::CancelToken());
  ASSERT_TRUE(zeros);
  EXPECT_EQ(*zeros, std::vector<float>(8, 0.0f));
}

TEST(NoteSpectrum, AnalyzeKeepsTheGridAndVoicing) {
  const PitchTrack track = TrackBuilder(48000).hold(4, 220.0f).silence(2).hold(3, 330.0f).build();
  const pcm::AudioBuffer audio = tone(track, 220.0);
  auto s = NoteSpectrum::analyze(track, audio, pcm::CancelToken());
  ASSERT_TRUE(s) << s.error();
  // The audio is 220 Hz throughout, even where the track says unvoiced or 330 Hz: voicing is
  // copied from the track, not heard in the audio.
  EXPECT_EQ(s->voiced, (std::vector<bool>{true, true, true, true, false, false, true, true, true}));
  EXPECT_EQ(s->flux, *note_onset_flux(track, audio, track.frames, pcm::CancelToken()));
  EXPECT_EQ(s->source_frames, track.source_frames);
  EXPECT_EQ(s->source_rate, 48000u);
  EXPECT_EQ(s->analysis_rate, 16000u);
  // Rate and hop are those of the track's grid, not of the source: 256 at 16 kHz is 16 ms, or 768
  // frames at 48 kHz.
  EXPECT_EQ(s->analysis_hop, 256u);
}

TEST(NoteSpectrum, RefusesAudioOfAnotherSourceAndBrokenTracks) {
  const PitchTrack track = TrackBuilder(44100).hold(10, 220.0f).build();
  const pcm::AudioBuffer audio = tone(track, 220.0);
  const char* kDiffers =
      "invalid vocal note input: note spectrum source differs from pitch analysis";
  const char* kPcm = "invalid vocal note input: invalid PCM for note spectrum";
  pcm::AudioBuffer longer = audio, shorter = audio, other_rate = audio, nan = audio, multi = audio,
                   no_rate = audio;
  longer.samples.push_back(0.0f);
  shorter.samples.pop_back();
  other_rate.sample_rate = 48000;
  nan.samples[100] = std::numeric_limits<float>::quiet_NaN();
  multi.layout = pcm::ChannelLayout::multi(3);
  // Filled up to three channels' worth so that the frame count still matches the track and only
  // the channel count is at fault.
  multi.samples.resize(3 * track.source_frames);
  // A rate of 0 also differs from the track's 44100, yet the PCM error is expected: the audio must
  // be valid before it is compared with the track.
  no_rate.sample_rate = 0;
  PitchTrack broken = track;
  // One source frame away from where the hop puts it is enough to make the track invalid.
  broken.frames[2].source_position += 1;
  struct Case {
    const char* name;
    const PitchTrack* track;
    const pcm::AudioBuffer* audio;
    const char* text;
  } cases[] = {
      {"one frame longer", &track, &longer, kDiffers},
      {"one frame shorter", &track, &shorter, kDiffers},
      {"another rate", &track, &other_rate, kDiffers},
      {"a NaN sample", &track, &nan, kPcm},
      {"three channels", &track, &multi, kPcm},
      {"no rate", &track, &no_rate, kPcm},
      {"a broken track", &broken, &audio,
       "invalid vocal note input: invalid pitch track for spectrum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NoteSpectrum::analyze(*c.track, *c.audio, pcm::CancelToken());
    ASSERT_FALSE(s);
    EXPECT_EQ(error_text(s.error()), c.text);
  }
  pcm::CancelToken cancel;
  cancel.cancel();
  EXPECT_EQ(NoteSpectrum::analyze(track, audio, cancel).error(), NoteAnalysisError::cancelled());
}

TEST(NoteSpectrum, FramePositionsFollowTheHopAndRoundToTheSource) {
  // A hop of 160 at 16 kHz over a 44.1 kHz source: frame 1 sits at
  // (160 x 44100 + 8000) / 16000 = 441 source frames, neither 440 nor 442.
  PitchTrack track = TrackBuilder(44100).hold(4, 220.0f).build();
  // The builder placed the frames for its own hop, so both positions of every frame are rewritten
  // to fit 160.
  track.analysis_hop = 160;
  for (std::size_t k = 0; k < track.frames.size(); ++k) {
    track.frames[k].analysis_position = 160 * k;
    // Adding half of 16000 before the division rounds to the nearest source frame; the four frames
    // land on 0, 441, 882 and 1323.
    track.frames[k].source_position = (160 * k * 44100 + 8000) / 16000;
  }
  const pcm::AudioBuffer audio = silent(track);
  for (std::uint64_t position : {440u, 441u, 442u}) {
    SCOPED_TRACE(position);
    PitchTrack t = track;
    t.frames[1].source_position = position;
    auto s = NoteSpectrum::analyze(t, audio, pcm::CancelToken());
    // The audio is all zeros, so the pass at 441 also shows that silence is not an error.
    EXPECT_EQ(s.has_value(), position == 441);
  }
  PitchTrack skewed = track;
  // The grid puts frame 2 at 320, so 321 is refused although its source position is still the 882
  // that the hop gives.
  skewed.frames[2].analysis_position = 2 * 160 + 1;
  EXPECT_FALSE(NoteSpectrum::analyze(skewed, audio, pcm::CancelToken()));
}

}  // namespace
}  // namespace pitch
