// The editor's exports through the kit's zenity dialog with a stand-in zenity: the
// proposed names and filters, no dialog for an empty session, files the standard tools
// open, and a failed export whose text stays in the error banner until dismissed.

#include "state/editor/exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ostrel/hosting/zenity_dialog.h"
#include "state/editor/editor_app.h"
#include "state/recording_bridge.h"
#include "testing/commands.h"
#include "testing/fake_zenity.h"
#include "testing/plugin/view_checks.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"

namespace grumbolt {
namespace {

using testing_support::FakeZenity;
using testing_support::shell_quoted;

// Three notes on string 3, each 400 ms long with a 100 ms gap before the next. Fret and pitch both
// rise by two per note, so i = 2 gives "n2" from 1000 to 1400 ms at fret 4, pitch 32.
EditorSnapshot my_bass_line() {
  EditorSnapshot s;
  s.title = "My Bass Line";
  for (int i = 0; i < 3; ++i) {
    EditorNote n;
    n.id = "n" + std::to_string(i);
    n.startMs = 500u * i;
    n.endMs = n.startMs + 400;
    n.string = 3;
    n.fret = static_cast<std::uint8_t>(i * 2);
    n.pitch = 28 + i * 2;
    n.velocity = 100;
    s.notes.push_back(n);
  }
  s.note_count = s.notes.size();
  return s;
}

// Runs one export to `target` (none: cancelled) and answers its outcome once it ended.
std::optional<std::string> export_to(ExportKind kind, const EditorSnapshot& snapshot,
                                     const std::optional<std::filesystem::path>& target,
                                     std::string* arguments = nullptr) {
  FakeZenity zenity(target);
  EditorExports exports(std::make_shared<ostrel::ZenityFileDialog>());
  EXPECT_TRUE(exports.start(snapshot, kind));
  std::optional<std::string> outcome;
  // Each try overwrites the outcome, and the loop ends at the first poll after which nothing is
  // open, so the value kept is that of the last poll.
  EXPECT_TRUE(plugin_testing::eventually([&] {
    outcome = exports.poll();
    return !exports.open();
  }));
  if (arguments) *arguments = zenity.arguments();
  return outcome;
}

TEST(EditorExports, EachKindProposesTheTitleWithItsFilter) {
  struct Case {
    ExportKind kind;
    const char* name;
    const char* title;
    const char* filter;
  };
  const Case cases[] = {
      {ExportKind::Midi, "My-Bass-Line.mid", "Export MIDI Bass Track",
       "MIDI File | *.mid *.MID *.midi *.MIDI"},
      {ExportKind::TabPdf, "My-Bass-Line.pdf", "Export Bass Tablature PDF",
       "PDF Document | *.pdf *.PDF"},
      {ExportKind::TextReview, "My-Bass-Line.txt", "Export Plain Text Review",
       "Text File | *.txt *.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is checked twice: here from the function alone, with spaces turned into hyphens,
    // and below as the argument the dialog receives.
    EXPECT_EQ(export_file_name("My Bass Line", c.kind), c.name);
    std::string arguments;
    // A cancelled dialog still records its arguments and yields no error text, so nothing has to
    // be written for this check.
    EXPECT_EQ(export_to(c.kind, my_bass_line(), std::nullopt, &arguments), std::nullopt);
    EXPECT_NE(arguments.find(std::string("--filename=") + c.name), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(c.title), std::string::npos) << arguments;
    EXPECT_NE(arguments.find(c.filter), std::string::npos) << arguments;
  }
}

TEST(EditorExports, AnEmptySessionOpensNoDialog) {
  // This path is only the answer a dialog would get; the empty argument record below shows that
  // none was run.
  FakeZenity zenity(std::filesystem::path("/tmp/never.mid"));
  EditorExports exports(std::make_shared<ostrel::ZenityFileDialog>());
  EXPECT_FALSE(exports.start(EditorSnapshot{}, ExportKind::Midi));
  EXPECT_FALSE(exports.open());
  EXPECT_EQ(zenity.arguments(), "");
}

TEST(EditorExports, TheWrittenFilesOpenInTheStandardTools) {
  testing_support::TempDir out;
  const auto midi = out.path() / "My-Bass-Line.mid";
  const auto pdf = out.path() / "My-Bass-Line.pdf";
  // No outcome text means no error, but a cancelled export gives the same result, so the files
  // themselves are opened below.
  ASSERT_EQ(export_to(ExportKind::Midi, my_bass_line(), midi), std::nullopt);
  ASSERT_EQ(export_to(ExportKind::TabPdf, my_bass_line(), pdf), std::nullopt);
  // A note_on with velocity 0 ends a note in MIDI, hence the filter; sorting keeps the check
  // independent of event order.
  EXPECT_EQ(testing_support::checked_output(
                "/usr/bin/python3 -c \"import mido, sys; print(sorted(m.note for m in "
                "mido.MidiFile(sys.argv[1]) if m.type == 'note_on' and m.velocity > 0))\" " +
                shell_quoted(midi)),
            "[28, 30, 32]\n");
  // Only the exit status counts, since the output is discarded.
  EXPECT_EQ(testing_support::run_shell("pdfinfo " + shell_quoted(pdf) + " >/dev/null 2>&1").status,
            0);
}

TEST(EditorExports, AFailedExportStaysInTheBannerUntilDismissed) {
  testing_support::TempDir out;
  // The temporary folder exists but its subfolder is never created, so writing there has to fail.
  FakeZenity zenity(out.path() / "missing-folder" / "x.mid");
  auto bridge = std::make_shared<testing::RecordingBridge>();
  // The session needs notes, because an empty one would open no dialog and produce no error.
  bridge->engine = my_bass_line();
  EditorApp app(bridge, editor_preferences(std::nullopt),
                std::make_shared<ostrel::ZenityFileDialog>());
  ui::Harness h({200, 100});
  app.begin_frame(h.ctx());
  app.apply_command(edit::Export{0});
  // The export ends in its own time, so each try runs another frame until the session holds the
  // error.
  ASSERT_TRUE(plugin_testing::eventually([&] {
    app.begin_frame(h.ctx());
    return app.session().export_error.has_value();
  }));
  app.begin_frame(h.ctx());
  ASSERT_TRUE(app.frame()->status.error.has_value());
  // The exporter's own text, naming what went wrong.
  EXPECT_EQ(app.frame()->status.error->rfind("Export folder '", 0), 0u)
      << *app.frame()->status.error;
  EXPECT_EQ(app.frame()->status.error, app.session().export_error);
  // Dismissal is checked on the next frame's status, since the frame already built still carries
  // the text.
  app.apply_command(edit::DismissError{});
  app.begin_frame(h.ctx());
  EXPECT_FALSE(app.frame()->status.error.has_value());
  // Neither the export nor the dismissal may post an engine command through the bridge.
  EXPECT_TRUE(bridge->commands.empty()) << "the engine's error was not touched";
}

}  // namespace
}  // namespace grumbolt
