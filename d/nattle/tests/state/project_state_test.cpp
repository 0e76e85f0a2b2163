// The project-side operations: the recent list and its file across contexts, keeping a
// preview's sound before a preset loads, and the outcomes of one analysis attempt.

#include "state/project/project_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "testing/temp_dir.h"
#include "views/frame/live_assist.h"
#include "ui/harness.h"

namespace nattle::project {
namespace {

// The nattle folder is not there in a new temporary directory. A test that writes the file by hand
// has to create it first.
std::filesystem::path memory_file(const testing_support::TempDir& dir) {
  return dir.path() / "nattle" / "editor-memory.json";
}

TEST(NattleProjectState, RecentListKeepsTheNewestEightOnce) {
  testing_support::TempDir dir;
  auto memory = ostrel::PersistedMemory::load(memory_file(dir));
  RecentProjects recent;
  // Nine projects go into a list of eight, so song1 falls off the end: song9 is in front and song2
  // last.
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(remember_project(recent, memory, "/p/song" + std::to_string(i) + ".ntlproject"));
  }
  ASSERT_EQ(recent.paths.size(), kRecentProjectLimit);
  EXPECT_EQ(recent.paths.front(), "/p/song9.ntlproject");
  EXPECT_EQ(recent.paths.back(), "/p/song2.ntlproject");
  // song5 is already on the list, so remembering it moves it to the front instead of adding a
  // second entry. The length stays at the limit.
  ASSERT_TRUE(remember_project(recent, memory, "/p/song5.ntlproject"));
  EXPECT_EQ(recent.paths.size(), kRecentProjectLimit);
  EXPECT_EQ(recent.paths[0], "/p/song5.ntlproject");
  EXPECT_EQ(std::count(recent.paths.begin(), recent.paths.end(), "/p/song5.ntlproject"), 1);
  EXPECT_EQ(recent.current, std::filesystem::path("/p/song5.ntlproject"));

  // A path that is not UTF-8 becomes the current one but stays off the list.
  const std::filesystem::path bad = std::string("/p/\xff\xfe.ntlproject");
  ASSERT_TRUE(remember_project(recent, memory, bad));
  EXPECT_EQ(recent.paths[0], "/p/song5.ntlproject");
  EXPECT_EQ(recent.current, bad);
  // None empties the list and keeps the current path.
  ASSERT_TRUE(remember_project(recent, memory, std::nullopt));
  EXPECT_TRUE(recent.paths.empty());
  EXPECT_EQ(recent.current, bad);
}

TEST(NattleProjectState, RecentListSurvivesANewContext) {
  testing_support::TempDir dir;
  const auto file = memory_file(dir);
  {
    // The first context ends with this block, so what the second one knows can only have come
    // through the file. The flag set beside the list shows that saving one kind of entry does not
    // lose the other.
    ui::Harness first;
    auto& memory = ostrel::persisted_memory(first.ctx(), file);
    RecentProjects recent = recall_recent_projects(memory);
    ASSERT_TRUE(remember_project(recent, memory, "/p/a.ntlproject"));
    ASSERT_TRUE(remember_project(recent, memory, "/p/b.ntlproject"));
    memory.set_flag(kWelcomeKey, true);
    ASSERT_TRUE(memory.save());
  }
  ui::Harness second;
  const auto& memory = ostrel::persisted_memory(second.ctx(), file);
  EXPECT_EQ(recall_recent_projects(memory).paths,
            (std::vector<std::string>{"/p/b.ntlproject", "/p/a.ntlproject"}));
  EXPECT_EQ(memory.flag(kWelcomeKey), true);
}

TEST(NattleProjectState, UnreadableMemoryReadsAsEmpty) {
  testing_support::TempDir dir;
  const auto file = memory_file(dir);
  std::filesystem::create_directories(file.parent_path());
  // The texts go from broken syntax to valid JSON of the wrong shape: an array at the top, a
  // number where the list belongs, and a list with one bad entry beside flags that are no object.
  // Only the last may yield a path, the readable /p/x; dropping the whole list is accepted too.
  for (const char* text : {"{ not json", "[1, 2]", R"({"lists": {"nat.recent.projects": 3}})",
                           R"({"lists": {"nat.recent.projects": [1, "/p/x"]}, "flags": 7})"}) {
    // The temporary stream closes at the end of this statement, so the load below sees the whole
    // text. Opening it again in the next round replaces the previous text.
    std::ofstream(file) << text;
    const auto memory = ostrel::PersistedMemory::load(file);
    const auto paths = recall_recent_projects(memory).paths;
    EXPECT_TRUE(paths.empty() || paths == std::vector<std::string>{"/p/x"}) << text;
    EXPECT_FALSE(memory.flag(kWelcomeKey).has_value()) << text;
  }
  // A file that does not exist reads like an unreadable one: an empty list and no error.
  EXPECT_TRUE(recall_recent_projects(ostrel::PersistedMemory::load(dir.path() / "none.json"))
                  .paths.empty());
}

TEST(NattleProjectState, PresetInAPreviewFirstKeepsThePreviewedSound) {
  ProgramEditor project(initial_program());
  const Patch before = project.heard_patch();
  auto audition = Audition::for_factory_sound(project, 5);
  ASSERT_TRUE(audition);
  std::unique_ptr<views::ComparisonPort> preview =
      std::make_unique<views::AuditionComparison>(std::move(*audition), project);
  // The free heard_patch answers with what is audible: the preview's patch while one is open and
  // listened to, otherwise the project's own.
  const Patch previewed = heard_patch(project, preview.get());
  // The equalities further down prove something only if the previewed sound differs from the
  // starting one.
  EXPECT_NE(previewed, before);
  // The own version heard in the preview is the project's.
  preview->listen_own(1);
  EXPECT_EQ(heard_patch(project, preview.get()), before);
  // Listening returns to the previewed version here, so the commit starts from the state in which
  // that sound is heard.
  preview->listen_own(0);

  // The commit takes the pointer by reference: it writes the previewed sound into the project and
  // clears the pointer. From then on both ways of asking for the heard patch must agree.
  ASSERT_TRUE(commit_preview(project, preview));
  EXPECT_EQ(preview, nullptr);
  EXPECT_EQ(project.heard_patch(), previewed);
  EXPECT_EQ(heard_patch(project, preview.get()), previewed);
  // Then the preset loads on top, and two undos go back: one step each.
  ASSERT_TRUE(project.apply_patch(Patch::default_patch()));
  ASSERT_TRUE(project.apply(ProgramCommand::of(ProgramCommand::Kind::Undo)));
  EXPECT_EQ(project.heard_patch(), previewed);
  ASSERT_TRUE(project.apply(ProgramCommand::of(ProgramCommand::Kind::Undo)));
  EXPECT_EQ(project.heard_patch(), before);
  // The history held exactly two steps, the commit and the preset. Opening the preview and
  // switching between versions left none of their own.
  EXPECT_FALSE(project.view().can_undo);
  // Without a preview there is nothing to keep.
  EXPECT_TRUE(commit_preview(project, preview));
  EXPECT_EQ(project.heard_patch(), before);
}

// Stands in for the studio with plain fields as answers. The defaults describe no source at all,
// yet full live activity and a preview that opens, so a case sets only what it is about.
struct FakeSource final : MixAssistSource {
  bool running = false, live = false, analysis = false, job = false, audio = false;
  float activity = 1.0f;
  std::optional<MixReport> report;
  bool opens = true;
  int opened = 0;

  bool preview_running() const override { return running; }
  bool live_mode() const override { return live; }
  float live_activity() const override { return activity; }
  // The live snapshot and the source analysis hand out the same report, so one field serves both
  // the live and the file path.
  std::optional<MixReport> live_snapshot() override { return report; }
  bool has_source_analysis() const override { return analysis; }
  bool job_running() const override { return job; }
  bool has_source_audio() const override { return audio; }
  std::optional<MixReport> analyze_source() override { return report; }
  bool open_preview(const MixReport&) override {
    opened += opens ? 1 : 0;
    return opens;
  }
};

// Each attempt either waits or ends. Waiting leaves the request standing for a later frame; Opened
// and AlreadyOpen end it quietly; NoSignal ends it with a failure to show.
TEST(NattleProjectState, AnalysisAttemptsEndOrWaitAsTheSignalAllows) {
  MixReport plain;
  plain.state = MixReportState::Plain;
  MixReport unusable;
  // Starts each case from a source with a usable report and returns it by value, so changes made
  // for one case do not reach another.
  const auto with = [&](auto change) {
    FakeSource s;
    s.report = plain;
    change(s);
    return s;
  };
  // Live activity of 0.4 counts as silence and waits, while the default 1.0 goes on to open. The
  // file path needs both an analysis and audio: an analysis alone fails, and a running job waits.
  // A report left in its default state, or a preview that does not open, ends in the same
  // NoSignal.
  const struct {
    const char* name;
    FakeSource source;
    AnalysisStep want;
    bool still_requested, failed;
  } cases[] = {
      {"no source", with([](FakeSource&) {}), AnalysisStep::NoSignal, false, true},
      {"source analysing", with([](FakeSource& s) { s.job = true; }), AnalysisStep::Waiting, true,
       false},
      {"analysis but no audio", with([](FakeSource& s) { s.analysis = true; }),
       AnalysisStep::NoSignal, false, true},
      {"file opens", with([](FakeSource& s) { s.analysis = s.audio = true; }), AnalysisStep::Opened,
       false, false},
      {"live silence", with([](FakeSource& s) { s.live = true, s.activity = 0.4f; }),
       AnalysisStep::Waiting, true, false},
      {"live opens", with([](FakeSource& s) { s.live = true; }), AnalysisStep::Opened, false,
       false},
      {"live unusable", with([&](FakeSource& s) { s.live = true, s.report = unusable; }),
       AnalysisStep::NoSignal, false, true},
      {"nothing built", with([](FakeSource& s) { s.live = true, s.opens = false; }),
       AnalysisStep::NoSignal, false, true},
      {"already open", with([](FakeSource& s) { s.running = true; }), AnalysisStep::AlreadyOpen,
       false, false},
  };
  // Copied by value because the table is const and the attempt calls non-const methods on the
  // source.
  for (auto c : cases) {
    MixAssistRequest request{.requested = true};
    EXPECT_EQ(run_mix_assist_analysis(c.source, request), c.want) << c.name;
    EXPECT_EQ(request.requested, c.still_requested) << c.name;
    EXPECT_EQ(request.failure.has_value(), c.failed) << c.name;
    // An already running preview does not count as opened by this request, so AlreadyOpen leaves
    // the mark unset.
    EXPECT_EQ(request.preview_opened, c.want == AnalysisStep::Opened) << c.name;
    // The message shows once: the request is over, so the next frame does nothing.
    if (c.failed) {
      // Clearing the failure plays the part of the frame that showed it. With requested already
      // false, the next attempt must be Idle and must not raise the message again.
      request.failure.reset();
      EXPECT_EQ(run_mix_assist_analysis(c.source, request), AnalysisStep::Idle) << c.name;
      EXPECT_FALSE(request.failure.has_value()) << c.name;
    }
  }
}

}  // namespace
}  // namespace nattle::project
