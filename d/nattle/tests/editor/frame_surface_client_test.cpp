// The frame-surface side of the mix-bus editor: the program's input records as Nattle
// reads them (positions in points, every record's modifiers, Command left off), the
// waits, the cursor codes sent on change, the host's language, and presents that only
// pass whole frames.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/state/host_bridge.h"
#include "shell/editor/frame_editor.h"
#include "testing/plug_view_fakes.h"
#include "ui/context.h"

namespace nattle::editor {
namespace {

using namespace vst3::abi;
namespace in = vst3::abi::editor_input;

// The fields are filled by position, so the parameters must stay in the order EditorInputEvent
// declares them. The zero defaults let a case spell out just the fields it is about.
EditorInputEvent record(std::uint32_t kind, std::uint32_t detail = 0, std::uint32_t mods = 0,
                        std::int32_t value = 0, float x = 0.0f, float y = 0.0f) {
  return {kind, detail, mods, value, x, y};
}

// Each call starts from an empty RawInput, so no event or modifier carries over from an earlier
// one. The fixed scale of 2.0 gives the position check its weight: a position that was scaled
// would arrive as 15 or 60 instead of the 30 that was sent.
ui::RawInput translate(std::span<const EditorInputEvent> records, ostrel::HostBridgeBatch& host) {
  ui::RawInput raw;
  ostrel::translate_surface_events(records, raw, host, 2.0f, kSurfaceInputRules);
  return raw;
}

TEST(NattleSurfaceRecords, TranslateAsTheEditorReadsThem) {
  ostrel::HostBridgeBatch host;
  // Button 3 is no button, yet its Shift counts; with the move after it only the move
  // arrives.
  const EditorInputEvent press = record(in::kPointerPressed, 3, kModifierShift);
  const ui::RawInput pressed = translate(std::span(&press, 1), host);
  EXPECT_TRUE(pressed.events.empty());
  EXPECT_TRUE(pressed.modifiers.shift);
  const EditorInputEvent press_then_move[] = {
      press, record(in::kPointerMoved, 0, kModifierShift, 0, 30.0f, 40.0f)};
  const ui::RawInput moved = translate(press_then_move, host);
  ASSERT_EQ(moved.events.size(), 1u);
  EXPECT_EQ(moved.events[0].kind, ui::EventKind::pointer_moved);
  EXPECT_EQ(moved.events[0].pos.x, 30.0f) << "positions are points at any scale";
  EXPECT_EQ(moved.events[0].pos.y, 40.0f);
  EXPECT_TRUE(moved.modifiers.shift);

  struct Case {
    const char* name;
    EditorInputEvent record;
    std::size_t events;
  } cases[] = {
      {"key 31", record(in::kKeyPressed, 0, kModifierCommand, 31), 1},
      {"key 36", record(in::kKeyPressed, 0, 0, 36), 0},
      {"surrogate 0xD800", record(in::kCharacter, 0, 0, 0xD800), 0},
      {"U+1F600", record(in::kCharacter, 0, 0, 0x1F600), 1},
      {"wheel (0, 1)", record(in::kWheel, 0, 0, 0, 0.0f, 1.0f), 1},
  };
  for (const Case& c : cases) {
    const ui::RawInput raw = translate(std::span(&c.record, 1), host);
    ASSERT_EQ(raw.events.size(), c.events) << c.name;
    // This matters for the key 31 case, whose record carries kModifierCommand; the other rows send
    // no modifiers at all.
    EXPECT_FALSE(raw.modifiers.mac_cmd) << c.name;
    if (c.events == 0) continue;
    const ui::Event& e = raw.events[0];
    // Key 36 expects no event and has left the loop by now, so only key 31 gets here, and it must
    // read as C.
    if (c.record.kind == in::kKeyPressed) {
      EXPECT_EQ(e.key, ui::Key::c);
    }
    if (c.record.kind == in::kCharacter) {
      // These four bytes are U+1F600 in UTF-8. 0xD800 is half of a surrogate pair and no character
      // on its own, so it yields no event.
      EXPECT_EQ(e.text, "\xF0\x9F\x98\x80");
    }
    if (c.record.kind == in::kWheel) {
      EXPECT_EQ(e.kind, ui::EventKind::wheel);
      EXPECT_EQ(e.wheel_unit, ui::WheelUnit::line);
      EXPECT_EQ(e.delta.y, 1.0f) << "one line, not points";
    }
  }

  // Language 10 is none of the ten and reads as English; 3 is Japanese.
  for (const std::int32_t index : {10, 3}) {
    // The language does not come back in the RawInput: it travels through the batch, and store
    // puts it into the context where host_language reads it. A new batch and context for each
    // index keep the first answer out of the second.
    ostrel::HostBridgeBatch batch;
    ui::Context ctx;
    const EditorInputEvent language = record(in::kLanguage, std::uint32_t(index), 0, index);
    (void)translate(std::span(&language, 1), batch);
    (void)batch.store(ctx);
    EXPECT_EQ(ostrel::host_language(ctx), index == 10 ? 0u : 3u) << index;
  }
}

TEST(NattleSurfaceRecords, WaitsCursorsAndPresentsAsTheProgramTakesThem) {
  testing_support::FakeSurface surface;
  auto host = ostrel::make_surface_host(surface.descriptor(), kSurfaceInputRules);
  using std::chrono::nanoseconds;
  for (const nanoseconds wait :
       {nanoseconds(0), nanoseconds(2'500'000), nanoseconds(5'000'000'000)})
    (void)host->wait(wait);
  // Waits reach the surface as whole milliseconds from 1 to 100: zero is raised to 1, 2.5 ms loses
  // its fraction and becomes 2, and five seconds are cut to 100.
  EXPECT_EQ(surface.waits, (std::vector<std::uint32_t>{1, 2, 100}));

  for (const ui::CursorIcon icon :
       {ui::CursorIcon::text, ui::CursorIcon::text, ui::CursorIcon::default_})
    host->set_cursor(icon);
  // Three calls leave two codes, because the second text cursor changes nothing and is not sent.
  EXPECT_EQ(surface.cursors, (std::vector<std::uint32_t>{2, 0}));

  const std::vector<std::uint32_t> short_frame(99, 0xFF202020u);
  host->present(short_frame, 10, 10);
  EXPECT_EQ(surface.presents, 0u) << "99 pixels are no 10 x 10 frame";
  const std::vector<std::uint32_t> whole(100, 0xFF202020u);
  host->present(whole, 10, 10);
  EXPECT_EQ(surface.presents, 1u);
}

}  // namespace
}  // namespace nattle::editor
