// The export request of the standalone program: the proposed file name and filter, the
// names the stems travel with, and the session's speed, pitch and loop captured when
// "Export…" is pressed.

#include "state/model/export_destination.h"

#include <gtest/gtest.h>

namespace tamblin::app {
namespace {

// Only the last extension is dropped, so "Live.Take.2.wav" keeps "Live.Take.2". A dot in first
// place starts no extension, which is why ".wav" stays whole. An empty name falls back to
// tamblin-mix, and so does one with the byte 0xFF, which cannot occur in UTF-8; the whole name is
// replaced then, not just the byte.
TEST(ExportDestination, ProposedNames) {
  struct Case {
    const char* display_name;
    bool mp3;
    const char* proposed;
  } cases[] = {
      {"Song.mp3", true, "Song - Tamblin.mp3"},
      {".hidden", false, ".hidden - Tamblin.wav"},
      {"Live.Take.2.wav", false, "Live.Take.2 - Tamblin.wav"},
      {"", false, "tamblin-mix - Tamblin.wav"},
      {".wav", false, ".wav - Tamblin.wav"},
      {"Mix.", false, "Mix - Tamblin.wav"},
      {"Plain", true, "Plain - Tamblin.mp3"},
      {"bad\xff.wav", false, "tamblin-mix - Tamblin.wav"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proposed_export_name(c.display_name, c.mp3), c.proposed) << c.display_name;
  EXPECT_EQ(export_file_filter(true).name, "MP3");
  // Stops the test on a wrong count, because the next line reads element 0.
  ASSERT_EQ(export_file_filter(true).extensions.size(), 1u);
  EXPECT_EQ(export_file_filter(true).extensions[0], "mp3");
  EXPECT_EQ(export_file_filter(false).name, "WAV");
  EXPECT_EQ(export_file_filter(false).extensions[0], "wav");
}

// Holds owned strings, because the dialog callback receives views that need not outlive the call.
struct SaveCall {
  std::string title, name, filter;
  std::vector<std::string> extensions;
};

TEST(ExportDestination, JobFromTheSessionAtThatMoment) {
  PracticeSession session;
  session.currentAudioPath = "C:\\Music\\Song.mp3";
  session.speedFactor = 0.85;
  session.pitchShift = -2.5f;
  session.loopRegion = LoopRegion{1000, 5000, true};

  // The names are expected back as "bass", "vocals", in the order given here.
  const StemKind chosen_kinds[] = {StemKind::Bass, StemKind::Vocals};
  ExportRequest chosen;
  chosen.format = "mp3";
  chosen.includeStems = export_stem_names(chosen_kinds);
  chosen.trimToLoop = true;

  std::vector<SaveCall> calls;
  // Plays a user who accepts: it records what was proposed and answers with a fixed path, which
  // must reach the job as it is.
  const SaveFileDialog save = [&](std::string_view title, std::span<const editor::FileFilter> f,
                                  std::string_view name) -> std::optional<std::filesystem::path> {
    SaveCall call{std::string(title), std::string(name), {}, {}};
    // Guards f[0], so an empty filter list is reported by the size check below and not read out of
    // bounds.
    if (!f.empty()) {
      call.filter = std::string(f[0].name);
      for (auto e : f[0].extensions) call.extensions.emplace_back(e);
    }
    EXPECT_EQ(f.size(), 1u);
    calls.push_back(call);
    return std::filesystem::path("/tmp/out.mp3");
  };
  auto job = prepare_export_job(save, "Export Backing Track", session, chosen, JobTicket{3, 9});
  // The session is changed after the job was made. A job that only referred to it would now show
  // speed 1.5 and no loop, and the 0.85 and 1000 ms checks below would fail.
  session.speedFactor = 1.5;  // a later edit
  session.loopRegion.reset();

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Export Backing Track");
  EXPECT_EQ(calls[0].name, "Song - Tamblin.mp3");
  EXPECT_EQ(calls[0].filter, "MP3");
  EXPECT_EQ(calls[0].extensions, std::vector<std::string>{"mp3"});
  ASSERT_TRUE(job);
  EXPECT_EQ(job->ticket, (JobTicket{3, 9}));
  EXPECT_EQ(job->output_path, "/tmp/out.mp3");
  // The request is dereferenced on the next line, so the test must stop here if there is none.
  ASSERT_TRUE(job->request);
  const ExportRequest& sent = *job->request;
  EXPECT_EQ(sent.includeStems, (std::vector<std::string>{"bass", "vocals"}));
  EXPECT_EQ(sent.format, "mp3");
  EXPECT_EQ(sent.speedFactor, 0.85);
  EXPECT_EQ(sent.pitchShift, -2.5f);
  ASSERT_TRUE(sent.loopRegion);
  EXPECT_EQ(sent.loopRegion->startMs, 1000u);
  EXPECT_TRUE(sent.trimToLoop);
  EXPECT_EQ(job->session.speedFactor, 0.85) << "the session is copied when asked";
  EXPECT_TRUE(job->session.loopRegion);
}

// A dialog that returns no path must yield no job, yet it has already been offered a name by then.
TEST(ExportDestination, CancelledDialogStartsNothingAndNothingLoadedProposesTheMix) {
  PracticeSession session;
  std::string proposed;
  const SaveFileDialog cancel = [&](std::string_view, std::span<const editor::FileFilter>,
                                    std::string_view name) -> std::optional<std::filesystem::path> {
    // Copies the characters, since the view is only known to be good during the call.
    proposed = name;
    return std::nullopt;
  };
  ExportRequest chosen;  // no format: WAV
  EXPECT_FALSE(prepare_export_job(cancel, "Export", session, chosen, {}));
  EXPECT_EQ(proposed, "tamblin-mix - Tamblin.wav");
  // An empty format is resolved to "wav" here as well as in the proposed name, so the two agree.
  EXPECT_EQ(export_options(chosen, session).format, "wav");
  // With no loop in the session, the options carry none either.
  EXPECT_FALSE(export_options(chosen, session).loopRegion);
}

}  // namespace
}  // namespace tamblin::app
