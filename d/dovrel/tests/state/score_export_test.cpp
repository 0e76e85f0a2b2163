// The score exports through the kit's zenity dialog with a fake zenity on PATH: the
// proposed names, nothing for an empty project or a cancel, files the standard tools
// open, and a failing write that leaves the old file and shows in the notice line.

#include "state/score_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "fake_bridge.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "state/editor_state.h"
#include "state/editor_texts.h"
#include "testing/commands.h"
#include "testing/fake_zenity.h"
#include "testing/plugin/view_checks.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"

namespace dovrel {
namespace {

using testing_support::FakeZenity;
using testing_support::shell_quoted;

// Two notes of one beat and one of two beats, at 960 ticks per beat, fill a single 4/4 bar, which
// keeps the PDF to one page. The space in the title matters to the file name test.
Project my_song() {
  Project p("My Song");
  p.push_note({.start = 0, .end = 960, .pitch = 60, .velocity = 90});
  p.push_note({.start = 960, .end = 1920, .pitch = 64, .velocity = 90});
  p.push_note({.start = 1920, .end = 3840, .pitch = 67, .velocity = 90});
  p.normalize();
  return p;
}

// Binary mode keeps the comparison byte for byte. A missing file reads as an empty string.
std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one export to `target` and answers its outcome once it ended.
std::optional<std::string> export_to(ExportKind kind, const Project& project,
                                     const std::optional<std::filesystem::path>& target,
                                     std::string* arguments = nullptr) {
  // No target plays a user who cancels. The fake is declared before the exports and so outlives
  // them, staying in place for as long as a dialog may run.
  FakeZenity zenity(target);
  ScoreExports exports(std::make_shared<ostrel::ZenityFileDialog>());
  EXPECT_TRUE(exports.start(project, kind, true));
  std::optional<std::string> outcome;
  // poll() comes before open(), so when the export closes, outcome holds the answer of that same
  // poll. Nullopt stands for a written file as well as for a cancel; a failure comes back as text.
  EXPECT_TRUE(plugin_testing::eventually([&] {
    outcome = exports.poll();
    return !exports.open();
  }));
  if (arguments) *arguments = zenity.arguments();
  return outcome;
}

// Files larger than `bytes` cannot be written while it lives, as on a full disk.
class FileSizeLimit {
 public:
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG instead and the code under test sees an ordinary error.
  // The signal is set first, so the limit is never active without it.
  explicit FileSizeLimit(rlim_t bytes) {
    old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
    // limit again without privileges.
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in reverse order, the limit before the signal. Both apply to the whole process, so the
  // object should live only around the write that has to fail.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  sighandler_t old_signal_ = SIG_DFL;
};

TEST(ScoreExport, ProposesTheTitleWithDashesAndAsksWithTheKindsTexts) {
  const struct {
    ExportKind kind;
    const char* name;
    const char* title;
    const char* filter;
  } cases[] = {
      {ExportKind::Midi, "My-Song.mid", "Export Keyboard MIDI",
       "MIDI File | *.mid *.MID *.midi *.MIDI"},
      {ExportKind::MusicXml, "My-Song.musicxml", "Export MusicXML",
       "MusicXML | *.musicxml *.MUSICXML"},
      {ExportKind::Pdf, "My-Song.pdf", "Export Keyboard Score PDF", "PDF | *.pdf *.PDF"},
  };
  for (const auto& c : cases) {
    // Every run in this loop is cancelled, so it checks what the dialog is asked and writes no
    // score.
    EXPECT_EQ(export_file_name("My Song", c.kind), c.name);
    std::string arguments;
    EXPECT_EQ(export_to(c.kind, my_song(), std::nullopt, &arguments), std::nullopt);
    EXPECT_NE(arguments.find(std::string("--filename=") + c.name), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(c.title), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(c.filter), std::string::npos) << arguments;
  }
  // Each space becomes a dash of its own. Nothing is trimmed or joined, so two leading spaces give
  // two leading dashes.
  EXPECT_EQ(export_file_name("  two  spaces ", ExportKind::Midi), "--two--spaces-.mid");
}

TEST(ScoreExport, AnEmptyProjectOpensNoDialog) {
  // The fake would answer with this path if it were run. Its empty argument record shows that no
  // dialog was started at all.
  FakeZenity zenity(std::filesystem::path("/tmp/never.mid"));
  ScoreExports exports(std::make_shared<ostrel::ZenityFileDialog>());
  EXPECT_FALSE(exports.start(Project("Empty"), ExportKind::Midi, true));
  EXPECT_FALSE(exports.open());
  EXPECT_EQ(zenity.arguments(), "");
}

// A PDF export of a long score took half a minute with no sign of life: its pages
// report their progress, which the status line shows while the export is open.
TEST(ScoreExport, APdfExportReportsItsProgress) {
  std::vector<float> heard;
  // export_bytes() is called directly, without a dialog or a file, so the callback's fractions can
  // be collected in order.
  ASSERT_TRUE(export_bytes(my_song(), ExportKind::Pdf, true,
                           [&](float fraction) { heard.push_back(fraction); }));
  EXPECT_EQ(heard, std::vector<float>{1.0f});  // one page
  heard.clear();
  ASSERT_TRUE(export_bytes(my_song(), ExportKind::Midi, true,
                           [&](float fraction) { heard.push_back(fraction); }));
  // MIDI makes no progress calls; the list was cleared above, so a leftover from the PDF cannot
  // hide one.
  EXPECT_TRUE(heard.empty());
  // The percentage is cut and not rounded: 0.426 gives 42, where rounding would give 43.
  EXPECT_EQ(export_progress_text(base::Language::English, 0.426f), "Exporting score PDF\u2026 42%");
  EXPECT_EQ(export_progress_text(base::Language::ChineseSimplified, 1.0f),
            "\u6b63\u5728\u5bfc\u51fa\u4e50\u8c31 PDF\u2026 100%");
  ScoreExports idle(std::make_shared<ostrel::ZenityFileDialog>());
  EXPECT_EQ(idle.progress(), std::nullopt);
}

TEST(ScoreExport, TheWrittenFilesOpenInTheStandardTools) {
  testing_support::TempDir out;
  const auto midi = out / "My-Song.mid";
  const auto xml = out / "My-Song.musicxml";
  const auto pdf = out / "My-Song.pdf";
  // The temporary stream closes at the end of the statement, so the old text is on disk before the
  // export starts.
  std::ofstream(midi) << "an older file that the export replaces";
  ASSERT_EQ(export_to(ExportKind::Midi, my_song(), midi), std::nullopt);
  ASSERT_EQ(export_to(ExportKind::MusicXml, my_song(), xml), std::nullopt);
  ASSERT_EQ(export_to(ExportKind::Pdf, my_song(), pdf), std::nullopt);

  // A MIDI note_on with velocity 0 means note off, so the script leaves those out and counts each
  // note once.
  EXPECT_EQ(testing_support::checked_output(
                "/usr/bin/python3 -c \"import mido, sys; print(sorted(m.note for m in "
                "mido.MidiFile(sys.argv[1]) if m.type == 'note_on' and m.velocity > 0))\" " +
                shell_quoted(midi)),
            "[60, 64, 67]\n");
  EXPECT_EQ(testing_support::run_shell("xmllint --noout " + shell_quoted(xml) + " 2>&1").status, 0);
  EXPECT_EQ(
      testing_support::run_shell("qpdf --check " + shell_quoted(pdf) + " >/dev/null 2>&1").status,
      0);
  EXPECT_EQ(testing_support::run_shell("pdfinfo " + shell_quoted(pdf) + " >/dev/null 2>&1").status,
            0);
  EXPECT_NE(
      testing_support::checked_output("pdftotext " + shell_quoted(pdf) + " -").find("My Song"),
      std::string::npos);
  // Nothing but the three files is left in the folder.
  std::size_t entries = 0;
  // A temporary file left behind by an export would show up in this count.
  for (const auto& e : std::filesystem::directory_iterator(out.path())) (void)e, ++entries;
  EXPECT_EQ(entries, 3u);
}

TEST(ScoreExport, AFailedWriteKeepsTheOldFileAndShowsInTheNoticeLine) {
  testing_support::TempDir out;
  const auto target = out / "My-Song.mid";
  const std::string old = "the file a failed export must leave as it was";
  std::ofstream(target) << old;

  auto bridge = std::make_shared<testing::FakeBridge>(my_song());
  FakeZenity zenity(target);
  std::unique_ptr<EditorState> state =
      EditorState::create(bridge, std::make_shared<ostrel::ZenityFileDialog>());
  ui::Harness h({900, 600});
  WorkspaceFrameInput seen;
  // Runs one update and answers the notice as it stood before that update's own actions were
  // applied.
  const auto frame = [&](ActionList actions) {
    h.step([&](ui::Ui& ui) {
      state->update(ui, [&](ui::Ui&, const WorkspaceFrameInput& f, EditorState&) {
        seen = f;
        return std::exchange(actions, {});
      });
    });
    return seen.job_error;
  };
  WorkspaceAction export_midi;
  export_midi.tag = WorkspaceAction::Tag::Export;
  export_midi.kind = 0;
  {
    // A MIDI file's header chunk alone takes 14 bytes, so with a limit of 8 the write fails
    // whatever the score holds. The block ends before the checks below, which lifts the limit
    // again.
    const FileSizeLimit limit(8);
    frame({export_midi});
    EXPECT_TRUE(state->needs_repaint());  // frames keep coming until the outcome is in
    // Frames without actions keep the export moving until its error shows. Asserted, because the
    // next check dereferences the notice.
    ASSERT_TRUE(plugin_testing::eventually([&] { return frame({}).has_value(); }));
  }
  // rfind() with position 0 matches only at the start, which makes this a prefix test. "File too
  // large" is the system's text for EFBIG.
  EXPECT_EQ(seen.job_error->rfind("Could not export the score: File too large", 0), 0u)
      << *seen.job_error;
  EXPECT_EQ(bytes_of(target), old);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) (void)e, ++entries;
  // The old file must be the only entry: the failed export leaves no partial file beside it.
  EXPECT_EQ(entries, 1u);

  WorkspaceAction dismiss;
  dismiss.tag = WorkspaceAction::Tag::DismissJobError;
  frame({dismiss});
  // The dismissing frame's input was built before its action took effect, so the cleared notice is
  // read one frame later.
  EXPECT_EQ(frame({}), std::nullopt);
  EXPECT_TRUE(bridge->events.empty());  // the processor had no notice to clear
}

}  // namespace
}  // namespace dovrel
