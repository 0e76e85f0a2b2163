/*
 * Checks the texts the editor shows for errors, for the running job and in the status bar. Each
 * table row runs on a fresh EditorFixture, so no row inherits the state of another. The state
 * holds text keys, which testing::english turns into words before they are compared. The reporting
 * functions change the state, while status_bar_texts builds the finished strings from it.
 */
#include "views/status_texts.h"

#include <gtest/gtest.h>

#include "views/editor_fixture.h"

namespace nattle::views {
namespace {

using testing::EditorFixture;
using K = EngineErrorKind;

// A notice left from before, by key and by its English text.
constexpr std::string_view kEarlierKey = "preset_dialog.name_in_use";
constexpr std::string_view kEarlier = "Name already in use";

TEST(StatusTexts, EveryErrorKindHasItsTexts) {
  struct Case {
    K kind;
    std::string_view status;
    std::string_view notice;
  };
  constexpr std::string_view kFile = "File error";
  constexpr std::string_view kDevice = "Device unavailable";
  // Cancelled is the one row that ends at "Ready" and keeps the notice left from before; every
  // other kind replaces both texts.
  const Case cases[] = {
      {K::Invalid, kFile, kFile},
      {K::TooLarge, kFile, kFile},
      {K::Cancelled, "Ready", kEarlier},
      {K::Decode, kFile, kFile},
      {K::Source, kFile, kFile},
      {K::Write, kFile, kFile},
      {K::Locked, kFile, kFile},
      {K::PresetName, kFile, kFile},
      {K::Duplicate, kFile, kFile},
      {K::Conflict, kFile, kFile},
      {K::Preset, kFile, kFile},
      {K::Project, "Invalid project", "Invalid project"},
      {K::Rate, kDevice, kDevice},
      {K::Device, kDevice, kDevice},
      {K::Input, kDevice, kDevice},
      {K::Busy, "Finish the current task first", "Finish the current task first"},
  };
  // Holds the table at 16 rows at compile time, so a row can't be dropped or added without
  // changing this count.
  static_assert(std::size(cases) == 16);
  for (const Case& c : cases) {
    EditorFixture f;
    // These fields are filled first so that the checks below can see them replaced, closed or
    // cleared. With an empty notice, the Cancelled row could not show that the old one survives.
    f.state.notice = kEarlierKey;
    f.state.assist_open = true;
    f.state.busy_title = "Reference";
    report_error(f.state, c.kind);
    // The number is streamed into the messages to name the failing row.
    const auto kind = static_cast<int>(c.kind);
    EXPECT_EQ(testing::english(f.state.status), c.status) << kind;
    EXPECT_EQ(testing::english(f.state.notice), c.notice) << kind;
    EXPECT_FALSE(f.state.assist_open) << kind;
    EXPECT_FALSE(f.state.busy_title) << kind;
  }
}

TEST(StatusTexts, PresetErrorsSetOnlyTheNotice) {
  struct Case {
    K kind;
    std::string_view notice;
  };
  const Case cases[] = {
      {K::PresetName, "Choose a different name"},
      {K::Duplicate, "Name already in use"},
      {K::Busy, "Finish the current task first"},
      {K::Write, "File error"},
      {K::Preset, "File error"},
  };
  for (const Case& c : cases) {
    EditorFixture f;
    // An open dialog is needed here to show that an error leaves it open for another try.
    f.state.presets.dialog.kind = PresetDialogKind::Rename;
    report_preset_error(f.state, c.kind);
    EXPECT_EQ(testing::english(f.state.notice), c.notice);
    // Nothing in this test sets the status, so this is the fixture's own starting text, unchanged
    // by the report.
    EXPECT_EQ(testing::english(f.state.status), "Host input");
    EXPECT_EQ(f.state.presets.dialog.kind, PresetDialogKind::Rename) << "the dialog stays open";
  }
}

TEST(StatusTexts, RateLineShowsRateAndLatencyInTheLanguage) {
  struct Case {
    std::uint32_t rate;
    ostrel::Language language;
    std::string_view numbers[2];
    // Rows that leave the units out get these; only the Russian row gives its own.
    std::string_view units[2] = {"kHz", "ms"};
  };
  // The second number is a latency of 384 samples in milliseconds: 384000 / 44100 gives 8.7 and
  // 384000 / 48000 gives 8.0. At rate 0 the expected 384000.0 is what a divisor of 1 gives, so the
  // line stays finite.
  const Case cases[] = {
      {44100, ostrel::Language::English, {"44.1", "8.7"}},
      {48000, ostrel::Language::English, {"48.0", "8.0"}},
      {44100, ostrel::Language::German, {"44,1", "8,7"}},
      {0, ostrel::Language::English, {"0.0", "384000.0"}},
      // Russian writes its own unit symbols.
      {48000, ostrel::Language::Russian, {"48,0", "8,0"}, {"\u043A\u0413\u0446", "\u043C\u0441"}},
  };
  for (const Case& c : cases) {
    EditorFixture f;
    f.state.sample_rate = c.rate;
    const StatusBarTexts texts = status_bar_texts(f.state, c.language);
    const std::string expected = std::string(c.numbers[0]) + " " + std::string(c.units[0]) +
                                 "    \u00B7    " + std::string(c.numbers[1]) + " " +
                                 std::string(c.units[1]);
    EXPECT_EQ(texts.rate, expected) << c.rate;
  }
}

TEST(StatusTexts, StatusLineShowsTheRunningJobsPercentage) {
  struct Case {
    float fraction;
    std::string_view line;
  };
  // The percentage is cut, not rounded, so 0.379 shows 37, and a negative fraction shows 0.
  const Case cases[] = {
      {0.379f, "Load preset    37%"},
      {-0.5f, "Load preset    0%"},
      {1.0f, "Load preset    100%"},
  };
  for (const Case& c : cases) {
    EditorFixture f;
    f.state.status = "command.load_preset";
    f.files->fraction = c.fraction;
    // The percentage belongs to a running job, so the test stops here if the load isn't accepted.
    ASSERT_TRUE(f.files->send(files_jobs::LoadSoundFile{"/m/a.nattle"}, f.state.program_state));
    EXPECT_EQ(status_bar_texts(f.state, ostrel::Language::English).status, c.line);
  }
  // Without a job the line is the status text alone, with no percentage after it.
  EditorFixture idle;
  idle.state.status = kReady;
  EXPECT_EQ(status_bar_texts(idle.state, ostrel::Language::English).status, "Ready");
}

TEST(StatusTexts, NameFallsBackToDemo) {
  EditorFixture f;
  StatusBarTexts texts = status_bar_texts(f.state, ostrel::Language::English);
  EXPECT_EQ(texts.name, "Demo");
  EXPECT_EQ(texts.source, "Host input");
  f.state.source_name = "Take 3";
  EXPECT_EQ(status_bar_texts(f.state, ostrel::Language::English).name, "Take 3");
  // The source name is still set, so this shows that the project's file name, without folder and
  // extension, wins over it.
  f.state.project_path = "/p/Live.ntlproject";
  EXPECT_EQ(status_bar_texts(f.state, ostrel::Language::English).name, "Live");
}

}  // namespace
}  // namespace nattle::views
