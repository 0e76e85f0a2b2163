/*
 * Runs the export from source files to a finished WAV or MP3 and checks the samples, the error
 * texts and what is left in the target folder. ExportRun writes a short constant song and points a
 * session at it; a test alters the session or the request, exports, and decodes the result with
 * pcm16_of. HalvingInsert plays the master insert and reports through an InsertLog that the test
 * owns. Progress goes through a ProgressSink into a bounded channel, drained once the export has
 * returned.
 */
#include "tamblin/export_job.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "codec/wav_writer.h"
#include "export/export_fixture.h"
#include "tamblin/mp3_encoder.h"
#include "testing/setup_tools.h"

namespace tamblin {
namespace {

using namespace export_test;

// Records what the export hands the master insert and halves it.
struct InsertLog {
  std::uint64_t frames = 0;
  float first_left = 0.0f;
  bool left_equals_right = true;
  std::uint32_t sample_rate = 0;
  std::optional<std::string> state;
  bool torn_down = false;
};

class HalvingInsert : public vst3host::OfflineProcessor {
 public:
  explicit HalvingInsert(InsertLog& log) : log_(log) {}
  ~HalvingInsert() override { log_.torn_down = true; }
  std::expected<void, vst3host::Vst3HostError> bounce(std::span<float> left,
                                                      std::span<float> right) override {
    // frames is still 0 only until the first non-empty block has been counted, so first_left takes
    // the song's first sample, before the halving below.
    if (log_.frames == 0 && !left.empty()) log_.first_left = left[0];
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (left[i] != right[i]) log_.left_equals_right = false;
      left[i] *= 0.5f;
      right[i] *= 0.5f;
    }
    log_.frames += left.size();
    return {};
  }
  bool bounce_still_valid() const override { return true; }
  std::uint32_t latency_samples() const override { return 0; }

 private:
  InsertLog& log_;
};

// The opener and each insert it makes keep a reference to the log, so the log must be declared
// before the export and outlive it.
OfflineInsertOpener halving_opener(InsertLog& log) {
  return [&log](std::uint32_t rate, const std::optional<std::string>& state)
             -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
    log.sample_rate = rate;
    log.state = state;
    return std::make_unique<HalvingInsert>(log);
  };
}

// PATH belongs to the whole process. Restoring it in the destructor covers a test that leaves
// early through a failed ASSERT.
class ScopedPath {
 public:
  explicit ScopedPath(const fs::path& folder) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", folder.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class ExportRun : public testing::Test {
 protected:
  void SetUp() override {
    // 4800 frames at 48000 Hz are 100 ms and 9600 stereo samples, the figures the tests below
    // count on.
    song = write_constant_wav(dir / "song.wav", pcm::ChannelLayout::stereo(), 48000, 4800, 0.6f);
    session.currentAudioPath = song.string();
    source_value = decode_song_file(song.string())->samples[0];  // 0.6 as stored in 16 bits
  }

  // The default opener offers no insert, which is enough as long as session.masterInsert is empty;
  // once a state is set, the export fails with kMasterInsertUnavailable.
  std::expected<ExportedEvent, std::string> run(
      const fs::path& out, const ExportRequest& request = {},
      const OfflineInsertOpener& opener = unavailable_master_insert_opener()) {
    return export_mix_blocking(session, request, out, opener);
  }

  testing_support::TempDir dir;
  fs::path song;
  float source_value = 0.0f;
  PracticeSession session;
};

TEST(ExportFormat, ResolvesFromTextThenExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> text;
    std::optional<ExportAudioFormat> format;  // none: refused
  };
  // Text wins over the extension after trimming and in any letter case, as " .MP3" shows; blank
  // text counts as none given. With no extension, or one that is not valid UTF-8, the result is
  // WAV, but a readable unknown one such as flac is refused.
  const Case cases[] = {
      {"a.flac", std::nullopt, std::nullopt},
      {"a", std::nullopt, ExportAudioFormat::Wav},
      {"a.wav", std::string(" .MP3"), ExportAudioFormat::Mp3},
      {"a.mp3", std::string("  "), ExportAudioFormat::Mp3},
      {"a.WAV", std::nullopt, ExportAudioFormat::Wav},
      {"a.wav", std::string("ogg"), std::nullopt},
      {"a.\xff", std::nullopt, ExportAudioFormat::Wav},
  };
  for (const Case& c : cases) {
    auto r = resolve_export_format(c.path, c.text);
    if (!c.format) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error(), "export format must be wav or mp3");
    } else {
      ASSERT_TRUE(r) << c.path;
      EXPECT_EQ(*r, *c.format) << c.path;
    }
  }
}

TEST_F(ExportRun, RefusesToOverwriteTheSongOrAStem) {
  const fs::path stem =
      write_constant_wav(dir / "drums.wav", pcm::ChannelLayout::stereo(), 48000, 10, 0.1f);
  session.stemPaths.set(StemKind::Drums, stem.string());
  session.bypass = true;  // playing the full mix: the stem file is still the user's audio
  fs::create_symlink(song, dir / "link.wav");
  // The last two targets reach the song through a link and through a "." in the path, so comparing
  // path texts would not find them.
  for (const fs::path& target : {song, stem, dir / "link.wav", dir / "." / "song.wav"}) {
    const auto before = fs::file_size(song);
    auto r = run(target);
    ASSERT_FALSE(r) << target;
    EXPECT_EQ(r.error(), "Choose another file to avoid overwriting source audio");
    EXPECT_EQ(fs::file_size(song), before);
  }
  EXPECT_TRUE(guard_source_overwrite(session, dir / "new.wav"));
}

TEST_F(ExportRun, ValidatesSpeedAndPitchOverrides) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::optional<double> speed;
    std::optional<float> pitch;
    const char* text;
  };
  // NaN needs cases of its own: every ordered comparison with it is false, so a check of the form
  // x < min || x > max would let it through.
  const Case cases[] = {
      {2.5, std::nullopt, "speed factor must be between 0.25 and 2.0"},
      {static_cast<double>(nan), std::nullopt, "speed factor must be between 0.25 and 2.0"},
      {std::nullopt, 12.5f, "pitch shift must be between -12 and 12 semitones"},
      {std::nullopt, nan, "pitch shift must be between -12 and 12 semitones"},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.speedFactor = c.speed;
    request.pitchShift = c.pitch;
    auto r = run(dir / "out.wav", request);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
  }
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"song.wav"}));
}

TEST_F(ExportRun, MasterVolumeIsLimitedAndClippedWithoutAnInsert) {
  struct Case {
    float volume;
    float gain;
  };
  // The volume is held to the range 0 to 2, so 3.0 acts as 2.0 and -1.0 gives silence. At gain 2
  // the sample 0.6 becomes 1.2, beyond full scale, and is clipped when it is stored in 16 bits.
  const Case cases[] = {{0.5f, 0.5f}, {2.0f, 2.0f}, {3.0f, 2.0f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    session.masterVolume = c.volume;
    auto r = run(dir / "out.wav");
    ASSERT_TRUE(r) << r.error();
    const auto stored = pcm16_of(dir / "out.wav");
    ASSERT_EQ(stored.size(), 9600u);
    EXPECT_EQ(stored[100], codec::float_to_pcm16(source_value * c.gain)) << c.volume;
    EXPECT_EQ(r->durationMs, 100u);
    EXPECT_EQ(r->format, "wav");
    EXPECT_EQ(r->sourceCount, 1u);
  }
}

TEST_F(ExportRun, TheInsertGetsUnclippedStereoAndIsTornDown) {
  session.masterVolume = 2.0f;
  session.masterInsert = "saved state";
  InsertLog log;
  auto r = run(dir / "out.wav", {}, halving_opener(log));
  ASSERT_TRUE(r) << r.error();
  // About 1.2 reaches the insert. Clipping to 1.0 before it would make the halved result 0.5
  // instead of 0.6 in the file.
  EXPECT_EQ(log.first_left, source_value * 2.0f);
  EXPECT_EQ(log.frames, 4800u);
  EXPECT_EQ(log.sample_rate, 48000u);
  EXPECT_EQ(log.state, "saved state");
  EXPECT_TRUE(log.torn_down);
  EXPECT_EQ(pcm16_of(dir / "out.wav")[10], codec::float_to_pcm16(source_value * 2.0f * 0.5f));

  // A mono song reaches the insert as stereo, not as garbled pairs of frames.
  const fs::path mono =
      write_constant_wav(dir / "mono.wav", pcm::ChannelLayout::mono(), 44100, 441, 0.3f);
  session.currentAudioPath = mono.string();
  InsertLog mono_log;
  auto m = run(dir / "mono-out.wav", {}, halving_opener(mono_log));
  ASSERT_TRUE(m) << m.error();
  // Taken as interleaved pairs, 441 mono samples would make about 220 frames; the full count shows
  // that each sample became a frame of its own.
  EXPECT_EQ(mono_log.frames, 441u);
  EXPECT_TRUE(mono_log.left_equals_right);
  pcm::ChannelLayout layout;
  EXPECT_EQ(pcm16_of(dir / "mono-out.wav", &layout).size(), 882u);
  EXPECT_TRUE(layout.is_stereo());
  EXPECT_EQ(m->durationMs, 10u);
}

TEST_F(ExportRun, FailuresLeaveTheTargetAndNoTemporaryBehind) {
  std::ofstream(dir / "out.mp3") << "old";
  std::ofstream(dir / "out.wav") << "old";
  fs::create_directories(dir / "empty-bin");
  // An empty folder as PATH keeps the encoder from being found. It stays so to the end of the
  // test, which does not hurt the WAV run that follows.
  ScopedPath no_encoder(dir / "empty-bin");
  auto mp3 = run(dir / "out.mp3");
  ASSERT_FALSE(mp3);
  EXPECT_EQ(mp3.error(), kMp3EncoderMissing);

  // Set only after the MP3 run, so that run fails for the missing encoder and not for the insert.
  // A stored insert that cannot be opened fails the export instead of being left out.
  session.masterInsert = "state";
  auto insert = run(dir / "out.wav");
  ASSERT_FALSE(insert);
  EXPECT_EQ(insert.error(), kMasterInsertUnavailable);

  EXPECT_EQ(folder_names(dir.path()),
            (std::vector<std::string>{"empty-bin", "out.mp3", "out.wav", "song.wav"}));
  for (const char* name : {"out.mp3", "out.wav"}) {
    std::ifstream in(dir / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
  }
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With SIGXFSZ ignored (as the program does at start) a file-size limit fails the
// write of the audio: the export reports it, and the old target stays with no
// temporary beside it. The limit is set in a child so the test binary keeps its own.
TEST_F(ExportRun, AFailedWriteIsReportedAndKeepsTheTarget) {
  std::ofstream(dir / "out.wav") << "old";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ ends the process; with the signal ignored, write fails with
    // EFBIG, which the error text then carries.
    std::signal(SIGXFSZ, SIG_IGN);
    // 4800 frames * 2 channels * 2 bytes are 19200, and a 44-byte WAV header makes 19244, so a
    // limit of 4096 stops the write part-way.
    const rlimit limit{4096, 4096};  // the export of 4800 stereo frames needs 19244 bytes
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // A failed EXPECT in the child would not reach the parent's results, so the exit code carries
    // the answer. _exit skips destructors and exit handlers, so the child does not tear down its
    // copy of the fixture.
    auto r = run(dir / "out.wav");
    ::_exit(!r && r.error().ends_with("File too large") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not report the failed write";
  EXPECT_EQ(text_of(dir / "out.wav"), "old");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"out.wav", "song.wav"}));
}

TEST_F(ExportRun, AFailedRenameIsReportedAndLeavesNoTemporary) {
  fs::create_directories(dir / "taken.wav" / "inside");  // a folder cannot be renamed over
  auto r = run(dir / "taken.wav");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to persist temporary file: Is a directory");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"song.wav", "taken.wav"}));
  EXPECT_EQ(folder_names(dir / "taken.wav"), (std::vector<std::string>{"inside"}));
}

// The target is the name the user chose: a link there is replaced, the file it led
// to is left alone; a replaced regular file keeps its permission bits.
TEST_F(ExportRun, ReplacesALinkAtTheTargetAndKeepsAReplacedFilesMode) {
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "kept.wav") << "kept";
  fs::create_symlink(dir / "elsewhere" / "kept.wav", dir / "link.wav");
  ASSERT_TRUE(run(dir / "link.wav"));
  // The finished file takes over the link's own name, the opposite of save_app_settings, which
  // writes through a link.
  EXPECT_FALSE(fs::is_symlink(dir / "link.wav"));
  EXPECT_EQ(pcm16_of(dir / "link.wav").size(), 9600u);
  EXPECT_EQ(text_of(dir / "elsewhere" / "kept.wav"), "kept");

  std::ofstream(dir / "shared.wav") << "old";
  // The replacement is a new file with a mode of its own, so 0640 survives only if the export
  // carries it over.
  fs::permissions(dir / "shared.wav", fs::perms(0640));
  ASSERT_TRUE(run(dir / "shared.wav"));
  EXPECT_EQ(fs::status(dir / "shared.wav").permissions(), fs::perms(0640));
  EXPECT_EQ(pcm16_of(dir / "shared.wav").size(), 9600u);
}

TEST_F(ExportRun, CreatesMissingFoldersAndReplacesAnExistingTarget) {
  const fs::path target = dir / "a" / "b" / "mix";
  auto r = run(target);
  ASSERT_TRUE(r) << r.error();
  // A name without an extension means WAV, and none is added to the path.
  EXPECT_EQ(r->path, target.string());
  EXPECT_EQ(r->format, "wav");
  EXPECT_EQ(pcm16_of(target).size(), 9600u);
  session.masterVolume = 0.5f;
  ASSERT_TRUE(run(target));
  EXPECT_EQ(pcm16_of(target)[0], codec::float_to_pcm16(source_value * 0.5f));
  EXPECT_EQ(folder_names(dir / "a" / "b"), (std::vector<std::string>{"mix"}));
}

TEST_F(ExportRun, ReportsTheStagesOfTheRoadTaken) {
  // Nothing reads the channel while run_export works on this same thread, so the 64 places have to
  // take all the events.
  auto [sender, receiver] = base::make_bounded_channel<WorkerEvent>(64);
  int wakes = 0;
  ProgressSink sink(
      sender, [&] { ++wakes; }, JobTicket{3, 9});
  session.speedFactor = 1.0;
  session.pitchShift = 0.0f;
  session.masterInsert = "state";
  InsertLog log;
  auto r =
      run_export(session, ExportRequest{}, dir / "out.wav", nullptr, &sink, halving_opener(log));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ticket, (JobTicket{3, 9}));
  std::vector<std::pair<WorkerStage, float>> stages;
  while (auto event = receiver.try_recv()) {
    const auto& p = std::get<ProgressEvent>(*event);
    EXPECT_EQ(p.ticket, (JobTicket{3, 9}));
    stages.emplace_back(p.stage.stage, p.has_fraction ? p.fraction : -1.0f);
  }
  // The number of Master events is left open, so the end of the list is counted from the back; the
  // check for at least five keeps these indices valid.
  ASSERT_GE(stages.size(), 5u);
  EXPECT_EQ(stages[0], std::make_pair(WorkerStage::Export, -1.0f));
  EXPECT_EQ(stages[1], std::make_pair(WorkerStage::Export, -1.0f));
  EXPECT_EQ(stages[2].first, WorkerStage::Master);
  EXPECT_EQ(stages[stages.size() - 3], std::make_pair(WorkerStage::Master, 0.85f));
  EXPECT_EQ(stages[stages.size() - 2], std::make_pair(WorkerStage::Encode, 0.86f));
  EXPECT_EQ(stages.back(), std::make_pair(WorkerStage::Finalize, 0.96f));
  EXPECT_EQ(wakes, static_cast<int>(stages.size()));
}

TEST_F(ExportRun, StemsReportMixCountsAndSpeedAndPitchStages) {
  const fs::path vocals =
      write_constant_wav(dir / "v.wav", pcm::ChannelLayout::stereo(), 48000, 4800, 0.2f);
  session.stemPaths.set(StemKind::Vocals, vocals.string());
  session.stemPaths.set(StemKind::Bass, vocals.string());
  session.speedFactor = 2.0;
  session.pitchShift = -12.0f;
  auto [sender, receiver] = base::make_bounded_channel<WorkerEvent>(64);
  ProgressSink sink(
      sender, [] {}, JobTicket{});
  ExportRequest request;
  request.includeStems = {"bass", "vocals"};
  // The given format is needed: by its extension, stems.out would be refused.
  request.format = "wav";
  auto r = run_export(session, request, dir / "stems.out", nullptr, &sink,
                      unavailable_master_insert_opener());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->sourceCount, 2u);
  std::vector<StageRecord> records;
  std::vector<float> fractions;
  while (auto event = receiver.try_recv()) {
    const auto& p = std::get<ProgressEvent>(*event);
    records.push_back(p.stage);
    fractions.push_back(p.fraction);
  }
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[1], (StageRecord{WorkerStage::Mix, false, StageCounts{1, 2}}));
  EXPECT_EQ(records[2], (StageRecord{WorkerStage::Mix, false, StageCounts{2, 2}}));
  EXPECT_FLOAT_EQ(fractions[2], 0.2f);
  EXPECT_EQ(records[3].stage, WorkerStage::Speed);
  EXPECT_EQ(records[4].stage, WorkerStage::Pitch);
  EXPECT_EQ(records[5].stage, WorkerStage::Encode);
  // The 100 ms of source become 50 ms at speed 2; the margin of 2 ms means the stretched length
  // need not be exact to the frame.
  EXPECT_NEAR(static_cast<double>(r->durationMs), 50.0, 2.0);  // half the length at speed 2
}

TEST_F(ExportRun, Mp3IntoAFolderNamedLikeAnOption) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) SUITE_MISSING_SETUP_TOOL("ffmpeg");
  const fs::path target = dir / "-x" / "song.mp3";
  auto r = run(target);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->format, "mp3");
  EXPECT_GT(fs::file_size(target), 1000u);
  EXPECT_EQ(folder_names(dir / "-x"), (std::vector<std::string>{"song.mp3"}));
}

// 96000 stereo samples are 48000 frames, exactly 1000 ms. 47999 mono frames give 999.98, cut to
// 999 and not rounded. A rate or channel count of zero gives 0 where a division would have no
// result.
TEST(ExportDuration, FramesOverRateTruncated) {
  EXPECT_EQ(export_duration_ms(
                pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(96000), 48000)),
            1000u);
  EXPECT_EQ(export_duration_ms(
                pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(47999), 48000)),
            999u);
  EXPECT_EQ(
      export_duration_ms(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(10), 0)),
      0u);
  EXPECT_EQ(export_duration_ms(
                pcm::AudioBuffer(pcm::ChannelLayout::multi(0), std::vector<float>(10), 48000)),
            0u);
}

// The handler takes the job and a sink that holds the same ticket, and the result carries that
// ticket back. 480 frames at 48000 Hz are 10 ms.
TEST(ExportJobHandler, RunsTheWorkersExportCase) {
  testing_support::TempDir dir;
  const fs::path song =
      write_constant_wav(dir / "s.wav", pcm::ChannelLayout::stereo(), 48000, 480, 0.1f);
  ExportJob job;
  job.ticket = {1, 2};
  job.session.currentAudioPath = song.string();
  job.output_path = dir / "o.wav";
  auto [sender, receiver] = base::make_bounded_channel<WorkerEvent>(64);
  ProgressSink sink(
      sender, [] {}, job.ticket);
  auto r = make_export_job_handler()(job, sink);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ticket, (JobTicket{1, 2}));
  EXPECT_EQ(r->durationMs, 10u);
}

}  // namespace
}  // namespace tamblin
