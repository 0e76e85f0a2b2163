/*
 * Checks how notice text becomes name, licence and body, how a query filters the result, and how
 * the dialog keeps that query in context state. The parsing and matching tests work on plain
 * strings, while the dialog test drives frames through the harness. State written between frames
 * must survive while the dialog is open and be gone once it closes.
 */
#include "ostrel/dialogs/notices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostrel/state/keys.h"
#include "support/kit_harness.h"

namespace ostrel {
namespace {

TEST(Notices, HeadingSplitsAtTheLastSeparatorOnlyBeforeALicence) {
  struct Case {
    const char* heading;
    const char* name;
    std::optional<std::string_view> licence;
  };
  // A split needs spaces around the separator and a licence on its right; otherwise the whole
  // heading stays the name. "left - right — BSD-3-Clause" splits at the em dash, so the hyphen
  // remains in the name.
  const Case cases[] = {
      {"example-lib — MIT OR Apache-2.0", "example-lib", "MIT OR Apache-2.0"},
      {"left - right — BSD-3-Clause", "left - right", "BSD-3-Clause"},
      {"My Tool — version 2", "My Tool — version 2", std::nullopt},
      {"A - MIT — version 2", "A - MIT — version 2", std::nullopt},  // only the em dash is tried
      {"Tool - GPL-3.0", "Tool", "GPL-3.0"},
      {"Font — SIL Open Font License 1.1 with Reserved Font Name and further words",
       "Font — SIL Open Font License 1.1 with Reserved Font Name and further words", std::nullopt},
      {"Tool —  MIT", "Tool", "MIT"},
      {"Tool—MIT", "Tool—MIT", std::nullopt},
      {" — MIT", "— MIT", std::nullopt},  // nothing on the left
  };
  for (const Case& c : cases) {
    const Notice n = parse_notice(c.heading);
    EXPECT_EQ(n.name, c.name) << c.heading;
    EXPECT_EQ(n.licence, c.licence) << c.heading;
    EXPECT_TRUE(n.body.empty());
  }
}

TEST(Notices, BlankLinesSeparateBlocksWithMultiLineBodies) {
  // Lines holding only spaces, tabs or a carriage return count as blank, and runs of them make one
  // break. Indentation inside a body is kept, but its trailing spaces are trimmed.
  const std::string doc =
      "\r\n  \nalpha — MIT\nCopyright A\n  line two  \n\n\n\nbeta\r\n \t\ngamma - Zlib\nbody";
  const auto notices = parse_notices(doc);
  // Asserted, not expected, since the lines below index up to notices[2].
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].name, "alpha");
  EXPECT_EQ(notices[0].body, "Copyright A\n  line two");
  EXPECT_EQ(notices[1].name, "beta");
  EXPECT_EQ(notices[1].body, "");
  EXPECT_EQ(notices[2].licence, std::optional<std::string_view>("Zlib"));
  EXPECT_TRUE(parse_notices("").empty());
  EXPECT_TRUE(parse_notices(" \n\r\n\t").empty());
}

TEST(Notices, QueriesMatchNameLicenceOrBodyIgnoringCase) {
  const Notice n = parse_notice("Compressor — Zlib\nfast inflate");
  struct Case {
    const char* query;
    bool matches;
  };
  // The empty query matches everything, and "  ZLIB " matches only if its outer spaces are dropped
  // as well as its case.
  const Case cases[] = {{"", true}, {"  ZLIB ", true}, {"COMPRESS", true},
                        {"Inflate", true}, {"gpl", false}};
  for (const Case& c : cases)
    EXPECT_EQ(n.matches(prepare_notice_query(c.query)), c.matches) << c.query;
}

TEST(NoticesDialog, ClosingForgetsTheQuery) {
  testing::KitHarness k{{800.0f, 600.0f}};
  k.settings.reduced_motion = true;
  NoticesDialog d{ui::Id::from("notices"), "alpha — MIT\n\nbeta — Zlib", std::nullopt,
                  std::nullopt, 400.0f};
  // The key derives from the dialog's own id, so the test reaches the same slot that closing
  // clears.
  const ui::Id query = key_child(d.id, keys::kNoticesQuery);
  bool closed = false;
  for (int i = 0; i < 2; ++i) k.step([&](ui::Ui& ui) { closed = d.show(ui.ctx()); });
  state::write<std::string>(k.h.ctx(), query, "zlib");
  k.step([&](ui::Ui& ui) { closed = d.show(ui.ctx()); });
  EXPECT_FALSE(closed);
  // Proves the query outlives an open frame, so its absence at the end comes from closing.
  EXPECT_EQ(state::read<std::string>(k.h.ctx(), query), std::optional<std::string>("zlib"));
  k.h.key_press(ui::Key::escape);
  k.step([&](ui::Ui& ui) { closed = d.show(ui.ctx()); });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(state::read<std::string>(k.h.ctx(), query).has_value());
}

}  // namespace
}  // namespace ostrel
