/*
 * Checks the error dialog from its plain helpers up to its behaviour in a running frame. The trace
 * text, the line numbering and the dialog width are computed from arguments alone, so they are
 * tested through tables without a context. The dialog itself is shown by a scene that keeps one
 * harness and one dialog across frames and records what each pass returned, which lets a test tell
 * a discarded pass from the one that counts.
 */
#include "ostrel/dialogs/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "support/kit_harness.h"
#include "ui/context.h"

namespace ostrel {
namespace {

const DialogTexts& english() {
  return dialog_texts(Language{});
}

TEST(ErrorTrace, NamesProductBuildPlatformSummaryAndAppendsDetailsUnchanged) {
  // The version is passed bare as 0.1.2; the trace puts the v in front.
  const std::string head =
      "Product: Nattle v0.1.2\nBuild: Official Direct Release\nPlatform: Linux · x86_64\n"
      "Summary: Audio device lost";
  struct Case {
    std::optional<std::string_view> details;
    std::string trace;
  };
  // Absent details and details of nothing but white space both leave out the Details section.
  const Case cases[] = {
      {std::nullopt, head},
      {"   \n  ", head},
      {"line one\nline two\n", head + "\nDetails:\nline one\nline two\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compose_error_trace("Nattle", "0.1.2", english(), "Audio device lost", c.details),
              c.trace);
}

TEST(ErrorTrace, NumbersLinesWithAtLeastTwoDigits) {
  std::string hundred;
  for (int i = 0; i < 99; ++i) hundred += "x\n";
  struct Case {
    std::string details;
    std::size_t count, digits;
    float gutter;
  };
  // A trailing newline opens one more, empty line, so two lines count as 3 and 99 newlines as 100.
  // Empty text is one line, and \r\n is a single break. The third digit widens the gutter by 6.5.
  const Case cases[] = {{"line one\nline two\n", 3, 2, 24.0f},
                        {"1\n2\n3\n4\n5\n6\n7\n8\n9", 9, 2, 24.0f},
                        {hundred, 100, 3, 30.5f},
                        {"", 1, 2, 24.0f},
                        {"a\r\nb", 2, 2, 24.0f}};
  for (const Case& c : cases) {
    const NumberedLines n = numbered_lines(c.details);
    EXPECT_EQ(n.count, c.count);
    EXPECT_EQ(n.digits, c.digits);
    EXPECT_FLOAT_EQ(n.gutter, c.gutter);
  }
}

TEST(KitDialogWidth, FiniteAtLeast240ElseDefault) {
  const std::pair<float, float> cases[] = {{NAN, 520.0f}, {INFINITY, 520.0f}, {100.0f, 240.0f},
                                           {600.0f, 600.0f}};
  for (const auto& [in, out] : cases) EXPECT_EQ(kit_dialog_width(in), out) << in;
}

struct ErrorScene {
  testing::KitHarness k{{800.0f, 600.0f}};
  ErrorDialog d;
  std::vector<ErrorDialogEvent> passes;
  bool discard_first = false;
  ErrorScene() {
    k.settings.reduced_motion = true;
    d.id = ui::Id::from("nattle-error");
    d.summary = "Audio device lost";
    d.details = "line one\nline two\n";
    d.details_open = true;
    d.product = "Nattle";
    d.version = "0.1.2";
    d.retry = true;
    d.reveal_logs = true;
  }
  ErrorDialogEvent frame() {
    passes.clear();
    bool first = true;
    k.step([&](ui::Ui& ui) {
      // Only the first pass asks for the discard; the pass that replaces it has to be allowed to
      // stand.
      if (first && discard_first) ui.ctx().request_discard("test");
      first = false;
      passes.push_back(d.show(ui.ctx()));
    });
    // The last pass is the one that wasn't discarded, so its event is the frame's answer.
    return passes.back();
  }
};

TEST(ErrorDialog, EscapeReturnsClosed) {
  ErrorScene s;
  EXPECT_EQ(s.frame(), ErrorDialogEvent::Nothing);
  s.frame();
  s.k.h.key_press(ui::Key::escape);
  EXPECT_EQ(s.frame(), ErrorDialogEvent::Closed);
}

TEST(ErrorDialog, AnEventOfADiscardedPassComesBackOnce) {
  ErrorScene s;
  s.frame();
  s.frame();
  s.discard_first = true;
  s.k.h.key_press(ui::Key::escape);
  s.frame();
  ASSERT_EQ(s.passes.size(), 2u);
  EXPECT_EQ(s.passes[0], ErrorDialogEvent::Nothing);  // the discarded pass keeps it
  EXPECT_EQ(s.passes[1], ErrorDialogEvent::Closed);
  s.discard_first = false;
  EXPECT_EQ(s.frame(), ErrorDialogEvent::Nothing);  // not a second time
}

}  // namespace
}  // namespace ostrel
