// The frame-surface runner: the event translation table, the host adapter's present,
// cursor and wait, and the editor thread against a fake descriptor (pacing, cursor
// codes, the closing gesture, the thread's name).

#include "shell/editor/embedded/surface_runner.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "base/thread_name.h"
#include "ui/context.h"
#include "view_fakes.h"

namespace tamblin::editor {
namespace {

using namespace vst3::abi;
using testing::AppRecord;
using testing::FakeSurface;
using testing::RecordingApp;
namespace in = editor_input;

// Builds the raw input events for the tests below, which check the surface code in three layers.
// The table test hands events straight to translate_surface_events, the host test calls the
// adapter on its own thread against a FakeSurface, and the last test starts a real editor thread
// on the same kind of fake. There the two threads share the surface and an AppRecord, so the test
// reaches the surface through read and push, and the recorded events and thread name under the
// record's mutex.
EditorInputEvent event(std::uint32_t kind, std::uint32_t detail = 0, std::int32_t value = 0,
                       float x = 0.0f, float y = 0.0f, std::uint32_t modifiers = 0) {
  // The field order differs from the parameter order: modifiers comes third here but last in the
  // call, where it defaults to 0.
  return {kind, detail, modifiers, value, x, y};
}

TEST(SurfaceEvents, TranslateByTheTable) {
  // An empty expected means that the event must add nothing to raw.events. Positions are expected
  // at half their input, since the loop passes a scale of 2: {40, 20} becomes {20, 10}. Key codes
  // are probed at 1 and 35 and just outside, and ctrl must set command as well.
  struct Case {
    const char* name;
    EditorInputEvent e;
    std::optional<ui::Event> expected;
  } cases[] = {
      {"move", event(in::kPointerMoved, 0, 0, 40, 20), ui::Event::pointer_moved({20, 10})},
      {"press secondary with shift+alt",
       event(in::kPointerPressed, 1, 0, 10, 8, kModifierShift | kModifierAlt),
       ui::Event::pointer_button({5, 4}, ui::PointerButton::secondary, true,
                                 {.alt = true, .shift = true})},
      {"release middle", event(in::kPointerReleased, 2, 0, 2, 2),
       ui::Event::pointer_button({1, 1}, ui::PointerButton::middle, false)},
      {"button 3", event(in::kPointerPressed, 3, 0, 2, 2), std::nullopt},
      {"gone", event(in::kPointerGone), ui::Event::of(ui::EventKind::pointer_gone)},
      {"key 1", event(in::kKeyPressed, 0, 1), ui::Event::key_event(ui::Key::arrow_down, true)},
      {"key 20 with ctrl", event(in::kKeyPressed, 0, 20, 0, 0, kModifierCtrl),
       ui::Event::key_event(ui::Key::num0, true, {.ctrl = true, .command = true})},
      {"key 35 released", event(in::kKeyReleased, 0, 35), ui::Event::key_event(ui::Key::z, false)},
      {"key 0", event(in::kKeyPressed, 0, 0), std::nullopt},
      {"key 36", event(in::kKeyPressed, 0, 36), std::nullopt},
      {"key -1", event(in::kKeyPressed, 0, -1), std::nullopt},
      {"text a", event(in::kCharacter, 0, 'a'), ui::Event::text_event("a")},
      {"text U+1F600", event(in::kCharacter, 0, 0x1F600),
       ui::Event::text_event("\xF0\x9F\x98\x80")},
      {"text U+D800", event(in::kCharacter, 0, 0xD800), std::nullopt},
      {"text U+DFFF", event(in::kCharacter, 0, 0xDFFF), std::nullopt},
      {"text U+110000", event(in::kCharacter, 0, 0x110000), std::nullopt},
      {"kind 9", event(9), std::nullopt},
      {"kind 99", event(99, 0, 5), std::nullopt},
  };
  for (const Case& c : cases) {
    ui::RawInput raw;
    ostrel::HostBridgeBatch host;
    const EditorInputEvent one[] = {c.e};
    translate_surface_events(one, raw, host, 2.0f);
    if (!c.expected) {
      EXPECT_TRUE(raw.events.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(raw.events.size(), 1u) << c.name;
    const ui::Event& got = raw.events[0];
    EXPECT_EQ(got.kind, c.expected->kind) << c.name;
    EXPECT_EQ(got.pos, c.expected->pos) << c.name;
    EXPECT_EQ(got.button, c.expected->button) << c.name;
    EXPECT_EQ(got.pressed, c.expected->pressed) << c.name;
    EXPECT_EQ(got.key, c.expected->key) << c.name;
    EXPECT_EQ(got.text, c.expected->text) << c.name;
    EXPECT_EQ(got.modifiers, c.expected->modifiers) << c.name;
  }

  // Wheel deltas stay in lines; host appearance and language end up in the context.
  ui::RawInput raw;
  ostrel::HostBridgeBatch host;
  // Four events go in and one comes out, because theme and language are collected in host instead
  // of raw. The 0.7 in the x field must read as dark, and of the languages 12 and 3 the context
  // must end up with 3.
  const EditorInputEvent batch[] = {event(in::kWheel, 0, 0, 0.0f, -2.0f),
                                    event(in::kDarkTheme, 0, 0, 0.7f), event(in::kLanguage, 0, 12),
                                    event(in::kLanguage, 0, 3)};
  translate_surface_events(batch, raw, host, 1.0f);
  ASSERT_EQ(raw.events.size(), 1u);
  EXPECT_EQ(raw.events[0].kind, ui::EventKind::wheel);
  EXPECT_EQ(raw.events[0].wheel_unit, ui::WheelUnit::line);
  EXPECT_EQ(raw.events[0].delta, ui::Vec2(0.0f, -2.0f));
  ui::Context ctx;
  EXPECT_TRUE(host.store(ctx));
  EXPECT_EQ(ostrel::host_dark(ctx), std::optional<bool>(true));
  EXPECT_EQ(ostrel::host_language(ctx), 3u);
}

TEST(SurfaceHost, PresentsRgbaOnlyFromAFullBufferAndWaitsWholeMilliseconds) {
  FakeSurface surface;
  auto host = make_surface_host(surface.descriptor());
  // Six pixels make a full 3 x 2 frame. The span of five is one short and must be dropped, so
  // presents stays 0.
  const std::vector<std::uint32_t> pixels(6, 0xFF102030u);  // BGRA in memory: 30 20 10 FF
  host->present(std::span(pixels).first(5), 3, 2);
  EXPECT_EQ(surface.presents, 0u);
  host->present(pixels, 3, 2);
  ASSERT_EQ(surface.presents, 1u);
  ASSERT_EQ(surface.last_pixels.size(), 24u);
  EXPECT_EQ(surface.last_pixels[0], 0x10);
  EXPECT_EQ(surface.last_pixels[1], 0x20);
  EXPECT_EQ(surface.last_pixels[2], 0x30);
  EXPECT_EQ(surface.last_pixels[3], 0xFF);

  // Every byte of every pixel lands in its place, whatever the run length (odd counts
  // leave a tail after any whole blocks of pixels).
  for (const std::uint32_t w : {1u, 7u, 33u}) {
    std::vector<std::uint32_t> varied(w * 3);
    // Each channel gets its own sequence, so a swapped or shifted byte shows. The alpha factor is
    // not reduced to a byte; the 32-bit product wraps and keeps its low eight bits. Pixel 1 has
    // alpha 292, kept as 0x24, and must arrive as the bytes 0B FE 05 24.
    for (std::size_t i = 0; i < varied.size(); ++i)
      varied[i] = 0x01000000u * static_cast<std::uint32_t>(i * 37 + 255) +
                  0x00010000u * static_cast<std::uint32_t>(i * 11 % 256) +
                  0x00000100u * static_cast<std::uint32_t>(255 - i % 256) +
                  static_cast<std::uint32_t>(i * 5 % 256);
    host->present(varied, w, 3);
    ASSERT_EQ(surface.last_pixels.size(), varied.size() * 4);
    for (std::size_t i = 0; i < varied.size(); ++i) {
      const std::uint32_t p = varied[i];
      const std::array<std::uint8_t, 4> rgba{
          static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
          static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
      for (std::size_t b = 0; b < 4; ++b)
        ASSERT_EQ(surface.last_pixels[4 * i + b], rgba[b]) << "pixel " << i << " byte " << b;
    }
  }

  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  // Durations become whole milliseconds, rounded down but held between 1 and 100: 300 us gives 1,
  // 16.9 ms gives 16 and 250 ms gives 100.
  for (const auto d : {microseconds(300), microseconds(16'900), microseconds(250'000)})
    host->wait(d);
  EXPECT_EQ(surface.waits, (std::vector<std::uint32_t>{1, 16, 100}));

  // Six calls must cause three sends, as a code equal to the last one sent is skipped: default_
  // sends 0, grab sends 5 once and resize_vertical sends 3.
  for (const auto icon :
       {ui::CursorIcon::default_, ui::CursorIcon::default_, ui::CursorIcon::crosshair,
        ui::CursorIcon::grab, ui::CursorIcon::grab, ui::CursorIcon::resize_vertical})
    host->set_cursor(icon);
  // Crosshair shows as the arrow, which was sent already.
  EXPECT_EQ(surface.cursors, (std::vector<std::uint32_t>{0, 5, 3}));
}

TEST(SurfaceRunner, DrawsOnItsThreadIdlesAtTwentyFiveAndEndsTheGestureOnce) {
  FakeSurface surface;
  auto record = std::make_shared<AppRecord>();
  record->cursor = static_cast<int>(ui::CursorIcon::pointing_hand);
  auto runner = start_surface_runner(surface.descriptor(), std::make_unique<RecordingApp>(record),
                                     7, 40, 30, 1.0f);
  ASSERT_TRUE(runner.has_value());
  // Polls every millisecond for up to five seconds. The condition is tested once more at the end,
  // so one that comes true at the deadline still counts.
  const auto wait_for = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  // The runner sends a frame's cursor after presenting it: wait for both.
  ASSERT_TRUE(wait_for([&] {
    return surface.read([](FakeSurface& s) { return s.presents > 0 && !s.cursors.empty(); });
  }));
  surface.read([](FakeSurface& s) {
    EXPECT_EQ(s.last_width, 40u);
    EXPECT_EQ(s.last_height, 30u);
    EXPECT_EQ(s.last_pixels.size(), 40u * 30u * 4u);
    EXPECT_EQ(s.cursors, std::vector<std::uint32_t>{1});
    return 0;
  });
  {
    std::lock_guard lock(record->mutex);
    // The expected name goes through os_thread_name instead of being the bare literal: the literal
    // has 16 characters, and a Linux thread name holds 15.
    EXPECT_EQ(record->thread_name, base::os_thread_name("tamblin-editor-7"));
  }

  // Idle: no input, no deadline, nothing to repaint — waits of 25 and no frame.
  const auto waits_now = [&] {
    return surface.read([](FakeSurface& s) { return s.waits.size(); });
  };
  // Six waits pass first, so that frames still due from the start are done before the count is
  // taken. frames is read before mark, so a frame drawn during the next five waits fails the
  // comparison.
  const std::size_t before = waits_now();
  ASSERT_TRUE(wait_for([&] { return waits_now() >= before + 6; }));
  const int frames = record->frames.load();
  const std::size_t mark = waits_now();
  ASSERT_TRUE(wait_for([&] { return waits_now() >= mark + 5; }));
  EXPECT_EQ(record->frames.load(), frames);
  surface.read([&](FakeSurface& s) {
    for (std::size_t i = mark; i < s.waits.size(); ++i) EXPECT_EQ(s.waits[i], 25u) << i;
    return 0;
  });

  // Input draws; the same cursor is not sent again, a new one is.
  surface.push(event(in::kKeyPressed, 0, 36));
  surface.push(event(in::kKeyPressed, 0, 20));
  ASSERT_TRUE(wait_for([&] {
    std::lock_guard lock(record->mutex);
    return std::any_of(record->events.begin(), record->events.end(),
                       [](const ui::Event& e) { return e.key == ui::Key::num0; });
  }));
  // The new cursor must be set before the move is pushed: an idle runner draws no frame, so it
  // takes the move's frame to pick the cursor up.
  record->cursor = static_cast<int>(ui::CursorIcon::text);
  surface.push(event(in::kPointerMoved, 0, 0, 3, 3));
  ASSERT_TRUE(
      wait_for([&] { return surface.read([](FakeSurface& s) { return s.cursors.size(); }) == 2; }));
  surface.read([](FakeSurface& s) {
    EXPECT_EQ(s.cursors, (std::vector<std::uint32_t>{1, 2}));
    return 0;
  });
  {
    std::lock_guard lock(record->mutex);
    for (const ui::Event& e : record->events)
      if (e.kind == ui::EventKind::key) {
        EXPECT_EQ(e.key, ui::Key::num0);
      }
  }

  EXPECT_EQ(record->gestures_ended.load(), 0);
  // Both close and stop are called, yet the gesture must be ended once, and by the time stop
  // returns.
  runner->send(ostrel::RunnerMessage::close());
  runner->stop();
  EXPECT_EQ(record->gestures_ended.load(), 1);
}

}  // namespace
}  // namespace tamblin::editor
