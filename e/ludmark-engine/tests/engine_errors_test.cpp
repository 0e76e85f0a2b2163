// The engine's two error values and the configuration check: every case's text,
// the carried library texts unchanged, and the limits table.

#include <gtest/gtest.h>

#include <string>

#include "ludmark/api/engine_config.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/project_error.h"

namespace {

using ludmark::EngineConfig;
using ludmark::EngineError;
using ludmark::ProjectError;
using ludmark::Revision;
using Kind = ProjectError::Kind;

TEST(ProjectError, EveryCaseShowsItsText) {
  // The two 64-bit halves are the printed UUID read from left to right, which is the form the
  // missing asset case expects.
  const ludmark::AssetId asset{base::Uuid{0x67e5504410b1426full, 0x9247bb680e5fe0c8ull}};
  struct Case {
    ProjectError error;
    std::string text;
  };
  // Errors taken over from elsewhere keep their own words with no project prefix: the system's
  // text for ENOENT, the bundle and decoder messages, and the JSON error with its line and column
  // added. For the decoder limit the arguments are the value found, 3, and then the limit, 2.
  const Case cases[] = {
      {ProjectError::invalid("clip identity or warp does not match its recording"),
       "invalid project: clip identity or warp does not match its recording"},
      {ProjectError::missing("clip ClipId(x)"), "project object does not exist: clip ClipId(x)"},
      {ProjectError::revision(Revision{3}, Revision{5}),
       "project edit expected revision Revision(3), current revision is Revision(5)"},
      {ProjectError::of(Kind::RevisionExhausted), "project revision range exhausted"},
      {ProjectError::of(Kind::NothingToUndo), "nothing to undo"},
      {ProjectError::of(Kind::NothingToRedo), "nothing to redo"},
      {ProjectError::of(Kind::SaveDestination), "project needs a save destination"},
      {ProjectError::file_changed("/p/a.ldm"),
       "project file at /p/a.ldm changed after it was opened"},
      {ProjectError::asset_missing(asset, "/p/lead.wav"),
       "audio asset 67e55044-10b1-426f-9247-bb680e5fe0c8 is missing at /p/lead.wav"},
      {ProjectError::asset_changed("/p/lead.wav"),
       "audio asset bytes differ from the recorded identity at /p/lead.wav"},
      {ProjectError::cancelled(), "project operation cancelled"},
      {ProjectError::of(Kind::StaleRecovery),
       "the recovery file does not contain newer edits for this project"},
      {ProjectError::of(Kind::RecoveryRequired), "use recovery to open an autosave file"},
      {ProjectError::io(ENOENT), "No such file or directory"},
      {ProjectError::from(ludmark::ForeignError{"MissingEntry", "bundle is missing entry 'a'"}),
       "bundle is missing entry 'a'"},
      {ProjectError::from(base::json::JsonError{"missing field `id`", 3, 9}),
       "missing field `id` at line 3 column 9"},
      {ProjectError::from(codec::AudioDecodeError::limit_exceeded("decoded channel count", 3, 2)),
       "audio decoded channel count exceeds its limit (3 > 2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_EQ(c.error, c.error);
  }
  // Equality takes in both the detail and the kind: the first pair shares a kind but not a path,
  // the second shares the text "x" but not a kind.
  EXPECT_NE(ProjectError::asset_changed("/a"), ProjectError::asset_changed("/b"));
  EXPECT_NE(ProjectError::invalid("x"), ProjectError::missing("x"));
}

TEST(EngineError, LimitsCancellationAndCarriedTexts) {
  struct Case {
    EngineError error;
    EngineError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {EngineError::invalid_input("bad"), EngineError::Kind::InvalidInput, "invalid input: bad"},
      {EngineError::import_limit(300, 200), EngineError::Kind::ImportLimit,
       "decoded audio needs 300 PCM bytes, configured import limit is 200"},
      {EngineError::job_result_limit(5, 4), EngineError::Kind::JobResultLimit,
       "job result needs 5 retained bytes, configured result limit is 4"},
      {EngineError::import_allocation(12), EngineError::Kind::ImportAllocation,
       "cannot allocate 12 PCM samples"},
      {EngineError::cancelled(), EngineError::Kind::Cancelled, "operation cancelled"},
      {ludmark::IoError::from_message("audio rendering worker failed"), EngineError::Kind::Io,
       "audio rendering worker failed"},
      {base::json::JsonError{"trailing characters", 1, 4}, EngineError::Kind::Json,
       "trailing characters at line 1 column 4"},
      {base::json::JsonError{"trailing characters", 0, 0}, EngineError::Kind::Json,
       "trailing characters"},
      {resample::ResampleWindowError::cancelled(), EngineError::Kind::ResampleWindow,
       "sample rate conversion cancelled"},
      {fft::stft::StftError::invalid_geometry(), EngineError::Kind::Spectrum,
       "invalid STFT geometry"},
      {pitch::HarmonyRenderError::cancelled(), EngineError::Kind::Harmony, "harmony cancelled"},
      {ProjectError::revision(Revision{1}, Revision{2}), EngineError::Kind::Project,
       "project edit expected revision Revision(1), current revision is Revision(2)"},
      {EngineError::midi_read(ludmark::ForeignError{"Truncated", "MIDI file is truncated"}),
       EngineError::Kind::MidiRead, "MIDI file is truncated"},
  };
  for (const Case& c : cases) {
    // The kind is checked apart from the text, because a carried text such as "MIDI file is
    // truncated" does not tell which kind it was filed under.
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.text(), c.text);
  }
  // The debug form names the case and its fields, required before limit as in the factory's
  // arguments. A case without data is just its name.
  EXPECT_EQ(EngineError::import_limit(300, 200).debug(),
            "ImportLimit { required: 300, limit: 200 }");
  EXPECT_EQ(EngineError::cancelled().debug(), "Cancelled");
}

TEST(EngineConfig, ProjectAudioIsDecodedUnderTheConfiguredCeilings) {
  EngineConfig config;
  config.byte_ceiling = 1000;
  // The frame limit reaches the decoder as a number of seconds. With 60 set here, a 48000 Hz file
  // may hold 60 × 48000 = 2880000 frames, while the decoder's own frame count is left unbounded.
  config.frame_limit = 60;
  const codec::AudioDecodeLimits limits = config.decode_limits();
  EXPECT_EQ(limits.max_encoded_bytes, 1000u);
  // The channel and sample rate bounds come out as fixed here although the test sets nothing for
  // them.
  EXPECT_EQ(limits.max_channels, 2u);
  EXPECT_EQ(limits.max_duration_seconds, 60u);  // at any rate: 60 s, not 60 frames
  EXPECT_EQ(limits.max_frames, UINT64_MAX);
  EXPECT_EQ(limits.min_sample_rate, 8000u);
  EXPECT_EQ(limits.max_sample_rate, 192000u);
}

TEST(EngineConfig, CheckLimitsReportsTheFirstFailingTest) {
  constexpr const char* kCeiling =
      "invalid input: audio resource ceilings must be positive and packet capacity must be at "
      "most 1048576 frames";
  constexpr const char* kThreads =
      "invalid input: SwiftF0 CPU thread count must be between 1 and 64";
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(EngineConfig&);
    const char* text;  // nullptr: passes
  };
  // All rows but one change at most a single setting, and the default row passes, so a refusal can
  // be put down to that change. Limits are tried on both sides of the edge: 64 threads pass and 65
  // fail, a packet of 1048576 passes and 1048577 fails, a render budget of 4 passes and 3 fails.
  const Case cases[] = {
      {"default", [](EngineConfig&) {}, nullptr},
      {"1 thread", [](EngineConfig& c) { c.cpu_threads = 1; }, nullptr},
      {"64 threads", [](EngineConfig& c) { c.cpu_threads = 64; }, nullptr},
      {"0 threads", [](EngineConfig& c) { c.cpu_threads = 0; }, kThreads},
      {"65 threads", [](EngineConfig& c) { c.cpu_threads = 65; }, kThreads},
      {"packet 1", [](EngineConfig& c) { c.packet_capacity = 1; }, nullptr},
      {"packet 1048576", [](EngineConfig& c) { c.packet_capacity = 1'048'576; }, nullptr},
      {"packet 0", [](EngineConfig& c) { c.packet_capacity = 0; }, kCeiling},
      {"packet 1048577", [](EngineConfig& c) { c.packet_capacity = 1'048'577; }, kCeiling},
      {"budget 4", [](EngineConfig& c) { c.render_budget = 4; }, nullptr},
      {"budget 3", [](EngineConfig& c) { c.render_budget = 3; }, kCeiling},
      {"frames 0", [](EngineConfig& c) { c.frame_limit = 0; }, kCeiling},
      {"ceiling 0 and threads 0",
       [](EngineConfig& c) {
         // Both settings are out of range, and the expected text is the one about ceilings. The
         // ceilings are therefore tested before the thread count, and only the first failure is
         // reported.
         c.byte_ceiling = 0;
         c.cpu_threads = 0;
       },
       kCeiling},
      {"cache 0 is not checked", [](EngineConfig& c) { c.cache_budget = 0; }, nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh default configuration, so a change made by one row cannot leak
    // into the next.
    EngineConfig config;
    c.change(config);
    auto checked = config.check_limits();
    if (c.text == nullptr) {
      // The error is read only if the expectation fails, since the streamed part is not evaluated
      // otherwise. A passing result has no error to ask for.
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().text();
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().kind(), EngineError::Kind::InvalidInput) << c.name;
      EXPECT_EQ(checked.error().text(), c.text) << c.name;
    }
  }
}

}  // namespace
