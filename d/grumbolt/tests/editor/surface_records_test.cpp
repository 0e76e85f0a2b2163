// The frame-surface records as the bass editor reads them (positions in points, every
// record's modifiers, Ctrl as the command key), and the cursor codes it sends: one
// record at a time, the unreadable ones skipped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "shell/editor/embedded.h"
#include "ui/context.h"

namespace grumbolt::editor {
namespace {

using namespace vst3::abi;
namespace in = vst3::abi::editor_input;

EditorInputEvent record(std::uint32_t kind, std::uint32_t detail, std::uint32_t mods,
                        std::int32_t code) {
  return {kind, detail, mods, code, 0.0f, 0.0f};
}

TEST(GrumboltSurfaceRecords, EachRecordIsReadOrSkippedOnItsOwn) {
  struct Case {
    const char* name;
    EditorInputEvent record;
    std::size_t events;
    bool ctrl;         // of the event (or the current modifiers without one)
    std::string text;  // of a character event
  } cases[] = {
      {"key 36 is no key", record(in::kKeyPressed, 0, 0, 36), 0, false, ""},
      {"key 30 with bit 1 is Ctrl+A", record(in::kKeyPressed, 0, 2, 30), 1, true, ""},
      {"a lone surrogate", record(in::kCharacter, 0, 0, 0xD800), 0, false, ""},
      {"U+1F3B8 is four bytes", record(in::kCharacter, 0, 0, 0x1F3B8), 1, false, "\U0001F3B8"},
      {"past U+10FFFF", record(in::kCharacter, 0, 0, 0x110000), 0, false, ""},
      {"unknown kind", record(99, 0, 0, 0), 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RawInput raw;
    ostrel::HostBridgeBatch host;
    ostrel::translate_surface_events(std::span(&c.record, 1), raw, host, 1.0f, kSurfaceInputRules);
    ASSERT_EQ(raw.events.size(), c.events);
    if (c.events == 0) continue;
    EXPECT_EQ(raw.events[0].modifiers.ctrl, c.ctrl);
    EXPECT_FALSE(raw.events[0].modifiers.mac_cmd);
    if (c.record.kind == in::kKeyPressed) {
      EXPECT_EQ(raw.events[0].key, ui::Key::a);
    }
    if (c.record.kind == in::kCharacter) {
      EXPECT_EQ(raw.events[0].text, c.text);
      EXPECT_EQ(raw.events[0].text.size(), 4u);
    }
  }
}

// A surface that notes the cursor codes it is sent. [the test's thread]
struct CursorSurface {
  std::vector<std::uint32_t> cursors;
  FrameSurfaceDescriptor descriptor() {
    return {kFrameSurfaceVersion,
            sizeof(FrameSurfaceDescriptor),
            this,
            &present,
            &poll,
            &wait,
            &cursor};
  }
  static void present(void*, const std::uint8_t*, std::uint32_t, std::uint32_t) {}
  static std::uint32_t poll(void*, EditorInputEvent*, std::uint32_t) { return 0; }
  static std::uint8_t wait(void*, std::uint32_t) { return 0; }
  static void cursor(void* c, std::uint32_t code) {
    static_cast<CursorSurface*>(c)->cursors.push_back(code);
  }
};

TEST(GrumboltSurfaceRecords, CursorCodesGoOutOnChangeOnly) {
  CursorSurface surface;
  auto host = ostrel::make_surface_host(surface.descriptor(), kSurfaceInputRules);
  for (const ui::CursorIcon icon :
       {ui::CursorIcon::resize_horizontal, ui::CursorIcon::resize_horizontal,
        ui::CursorIcon::crosshair, ui::CursorIcon::crosshair, ui::CursorIcon::text})
    host->set_cursor(icon);
  EXPECT_EQ(surface.cursors, (std::vector<std::uint32_t>{4, 0, 2}));
}

}  // namespace
}  // namespace grumbolt::editor
