// The pitch plug-in's state blob and the session rebuilt from a restored state,
// with hand-made decoding, render-input and clip-preparation steps.
#include "ludmark/api/pluginoutput/state_restore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace ludmark {
namespace {

using vst3::PluginStateError;

std::vector<std::uint8_t> header(std::uint16_t version, std::uint32_t length) {
  std::vector<std::uint8_t> b = {'L', 'D', 'M', '1'};
  b.push_back(version & 0xff);
  b.push_back(version >> 8);
  for (int i = 0; i < 4; ++i) b.push_back((length >> (8 * i)) & 0xff);
  return b;
}

TEST(PitchStateBlob, RoundTripsAndRefusesBadFraming) {
  PluginStateWire state;
  state.title = "Take 3";
  state.output_gain = 1.5f;
  state.source_wav = "/music/take3.wav";
  auto blob = write_pitch_state_blob(state);
  ASSERT_TRUE(blob);
  EXPECT_EQ(std::string(blob->begin(), blob->begin() + 4), "LDM1");
  EXPECT_EQ((*blob)[4], 1);
  EXPECT_EQ((*blob)[5], 0);
  auto back = read_pitch_state_blob(*blob);
  ASSERT_TRUE(back) << error_text(back.error());
  EXPECT_EQ(back->title, "Take 3");
  EXPECT_EQ(back->source_wav, state.source_wav);

  // Trailing bytes after the payload are ignored.
  auto longer = *blob;
  longer.insert(longer.end(), {'x', 'y', 'z'});
  EXPECT_TRUE(read_pitch_state_blob(longer));

  struct Case {
    std::vector<std::uint8_t> bytes;
    PluginStateError::Kind kind;
  };
  // Byte 4 is the low byte of the version, so this copy claims version 2 while its length and
  // payload stay intact.
  auto v2 = *blob;
  v2[4] = 2;
  // Nine bytes are one short of the header (4 magic + 2 version + 4 length). The length 16,777,217
  // is 2^24 + 1 with no payload behind it, so expecting PayloadTooLarge and not PayloadTruncated
  // pins that the limit is tested before the bytes at hand are counted. A length of 40 passes the
  // limit and then fails for want of payload.
  const Case cases[] = {
      {std::vector<std::uint8_t>(blob->begin(), blob->begin() + 9),
       PluginStateError::Kind::BufferTooShort},
      {v2, PluginStateError::Kind::UnsupportedVersion},
      {header(1, 16'777'217), PluginStateError::Kind::PayloadTooLarge},  // whatever its real size
      {header(1, 40), PluginStateError::Kind::PayloadTruncated},
  };
  for (const Case& c : cases) {
    auto out = read_pitch_state_blob(c.bytes);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, c.kind) << error_text(out.error());
  }
  auto other = *blob;
  other[0] = 'G';
  EXPECT_EQ(read_pitch_state_blob(other).error().kind, PluginStateError::Kind::MagicMismatch);

  // The title alone takes 2^24 = 16,777,216 bytes, one less than the length the reader refuses
  // above. What the other fields add puts the payload over the limit, so the writer has to refuse
  // it.
  PluginStateWire huge;
  huge.title = std::string(16'777'216, 'a');
  auto refused = write_pitch_state_blob(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, PluginStateError::Kind::PayloadTooLarge);
}

// A project with one clip of one mono asset at `path`.
Project project_at(const std::filesystem::path& path) {
  Project p = *Project::create("song", 48000);
  AudioAsset asset;
  asset.id = AssetId{base::Uuid{5, 5}};
  asset.path = path.string();
  asset.fingerprint = {4, std::string(64, 'a')};
  asset.sample_rate = 48000;
  asset.channels = 1;
  // 4800 frames at 48 kHz is 0.1 s, the same length the decode step in Steps returns, so asset and
  // decoded vocal agree.
  asset.source_frames = 4800;
  p.assets.push_back(asset);
  Track t;
  t.id = TrackId{base::Uuid{1, 1}};
  t.name = "lead";
  t.clips.push_back(Clip::create(asset, "take", 0));
  p.tracks.push_back(t);
  return p;
}

// Restore steps that count their calls. The lambdas made by steps() capture this, so the object
// must outlive each call of them. Counts add up over repeated restores with one object, which is
// why a new scenario in the same test takes a fresh Steps.
struct Steps {
  int decodes = 0;
  int prepares = 0;
  int renders = 0;
  bool prepare_fails = false;
  RestoreSteps steps() {
    RestoreSteps s;
    // The overview gets as many points as were asked for, so its size later shows the bin count
    // that restore_session requested.
    s.decode_vocal_with_overview =
        [this](const std::filesystem::path&, std::size_t bins,
               const pcm::CancelToken&) -> std::expected<DecodedVocal, EngineError> {
      ++decodes;
      return DecodedVocal{
          pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(4800, 0.1f), 48000),
          std::vector<float>(bins, 0.1f)};
    };
    s.build_render_inputs = [](const JobContext& job) {
      RenderInputs in;
      in.project = job.snapshot.project;
      in.sample_rate = 48000;
      return in;
    };
    s.prepare_clip_render =
        [this](const RenderInputs&, const ClipId&, const SharedBuffer&,
               const pcm::CancelToken&) -> std::expected<std::shared_ptr<const void>, EngineError> {
      ++prepares;
      // The count rises before the refusal, so a failed preparation still shows as tried.
      if (prepare_fails)
        return std::unexpected(EngineError::invalid_input("clip asset has not been analyzed yet"));
      return std::make_shared<const int>(1);
    };
    // Renders come back at 48 kHz whatever the session rate, so a playback buffer at another rate
    // was converted after this step.
    s.render.render_project_vocal =
        [this](const RenderInputs&, bool,
               const pcm::CancelToken&) -> std::expected<pcm::AudioBuffer, EngineError> {
      ++renders;
      return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(4800, 0.2f), 48000);
    };
    return s;
  }
};

TEST(RestoreSession, NoProjectOrNoClipRestoresNothing) {
  Steps steps;
  PluginStateWire wire;
  auto none = restore_session(EngineConfig{}, wire, 48000, steps.steps());
  // The outer result succeeds and the inner optional is empty: having nothing to restore is not an
  // error.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  wire.project = *Project::create("empty", 48000);
  none = restore_session(EngineConfig{}, wire, 48000, steps.steps());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  // Counts cannot be negative, so a zero sum means that none of the three steps ran.
  EXPECT_EQ(steps.decodes + steps.prepares + steps.renders, 0);
}

TEST(RestoreSession, AnExistingVocalRestoresWithItsPlaybackPair) {
  testing_support::TempDir dir;
  const auto path = dir / "vocal.wav";
  // Four bytes are enough because the decode step never reads the file; it only has to exist.
  std::ofstream(path) << "RIFF";
  Steps steps;
  PluginStateWire wire;
  wire.project = project_at(path);
  auto restored = restore_session(EngineConfig{}, wire, 44100, steps.steps());
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(restored->has_value());
  const RestoredSession& s = **restored;
  EXPECT_EQ(s.track, (TrackId{base::Uuid{1, 1}}));
  EXPECT_EQ(s.asset, (AssetId{base::Uuid{5, 5}}));
  // The clip's id is not fixed by project_at, so it is read back from the project that was handed
  // in.
  EXPECT_EQ(s.clip, wire.project->tracks[0].clips[0].id);
  EXPECT_EQ(s.vocal->frames(), 4800u);
  EXPECT_EQ(s.overview.size(), 420u);
  EXPECT_TRUE(s.rendered);
  ASSERT_TRUE(s.playback.original && s.playback.corrected);
  EXPECT_EQ(s.playback.corrected->sample_rate, 44100u);
  EXPECT_EQ(steps.renders, 2);

  // A clip that cannot be prepared restores nothing.
  Steps failing;
  failing.prepare_fails = true;
  auto nothing = restore_session(EngineConfig{}, wire, 44100, failing.steps());
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->has_value());
  // Preparation comes before rendering, so its failure costs no render.
  EXPECT_EQ(failing.renders, 0);
}

TEST(RestoreSession, ADeletedSourceWavKeepsTheProjectWithAnEmptyVocal) {
  testing_support::TempDir dir;
  Steps steps;
  PluginStateWire wire;
  // Neither file is ever written to the temporary folder, so the asset's own path is as dead as
  // source_wav.
  wire.project = project_at(dir / "asset.wav");
  wire.source_wav = (dir / "deleted.wav").string();
  auto restored = restore_session(EngineConfig{}, wire, 96000, steps.steps());
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(restored->has_value());
  const RestoredSession& s = **restored;
  EXPECT_EQ(s.vocal->frames(), 0u);
  // With nothing decoded there is no file rate to take over: the empty vocal carries the session's
  // 96000, not the project's 48000.
  EXPECT_EQ(s.vocal->sample_rate, 96000u);
  EXPECT_FALSE(s.rendered);
  EXPECT_FALSE(s.playback.corrected);
  EXPECT_EQ(steps.decodes, 0);
  EXPECT_EQ(steps.renders, 0);
  // The clip is still prepared, with no decode before it, which is how the project survives the
  // loss of its audio.
  EXPECT_EQ(steps.prepares, 1);
  EXPECT_EQ(s.engine.state().project().tracks.size(), 1u);
}

TEST(RestoreSession, ADocumentThatCannotBeOpenedFailsWithItsText) {
  Steps steps;
  PluginStateWire wire;
  Project missing = project_at("/nowhere/vocal.wav");
  // The clip names an asset the project lacks: the document does not validate,
  // so no vocal path is looked for at all.
  missing.assets.clear();
  wire.project = missing;
  auto out = restore_session(EngineConfig{}, wire, 48000, steps.steps());
  ASSERT_FALSE(out);
  // The text names Uuid{5, 5}, the asset id from project_at, printed as two 64-bit halves:
  // 00000000-0000-0005 and 0000-000000000005.
  EXPECT_EQ(out.error(), "project object does not exist: 00000000-0000-0005-0000-000000000005");
  EXPECT_EQ(steps.decodes + steps.prepares, 0);
}

}  // namespace
}  // namespace ludmark
