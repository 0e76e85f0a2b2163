// The frame-surface side of the synthesizer's editor: the input records as Brisquel
// reads them (positions in points, every record's modifiers, no mac-only command),
// the cursor codes, and the editor loop's pacing on an injected clock.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/state/host_bridge.h"
#include "shell/editor/frame_editor.h"
#include "ui/context.h"

namespace brisquel::editor {
namespace {

using namespace vst3::abi;
using namespace std::chrono_literals;
namespace in = vst3::abi::editor_input;

// Feeds hand-built records and messages to the frame-surface code and compares the resulting
// events, context values and callback calls. The first test calls the translator directly. The
// others go through two fake surfaces, which pass themselves as the context pointer of a
// descriptor and get it back in their callbacks. GreedySurface checks a single host object, while
// LoopRun drives the whole editor loop on the calling thread. Time there moves only when the draw
// callback or the fake wait advances a shared clock, so the expected waits are exact.
EditorInputEvent record(std::uint32_t kind, std::uint32_t detail = 0, std::uint32_t mods = 0,
                        std::int32_t code = 0, float x = 0.0f, float y = 0.0f) {
  return {kind, detail, mods, code, x, y};
}

TEST(BrisquelSurfaceRecords, TranslateAsTheProductReadsThem) {
  struct Case {
    const char* name;
    EditorInputEvent record;
    // How many entries the single record must add to raw.events. Records that add none still have
    // their modifiers checked below.
    std::size_t events;
    bool ctrl;  // of the current modifiers afterwards
  } cases[] = {
      {"unknown key 36", record(in::kKeyPressed, 0, 0, 36), 0, false},
      {"C with ctrl", record(in::kKeyPressed, 0, 2, 31), 1, true},
      {"surrogate", record(in::kCharacter, 0, 0, 0xD800), 0, false},
      {"emoji", record(in::kCharacter, 0, 0, 0x1F600), 1, false},
      {"button 3 keeps its modifiers", record(in::kPointerPressed, 3, 2), 0, true},
      {"unknown kind 9", record(9, 0, 2), 0, true},
  };
  for (const Case& c : cases) {
    // A fresh RawInput for each case keeps one record's modifiers from leaking into the next: "C
    // with ctrl" would otherwise leave ctrl set for the surrogate.
    ui::RawInput raw;
    ostrel::HostBridgeBatch host;
    ostrel::translate_surface_events(std::span(&c.record, 1), raw, host, 2.0f, kSurfaceInputRules);
    EXPECT_EQ(raw.events.size(), c.events) << c.name;
    EXPECT_EQ(raw.modifiers.ctrl, c.ctrl) << c.name;
    EXPECT_FALSE(raw.modifiers.mac_cmd) << c.name;
    // Only "C with ctrl" gets past this guard, because key 36 expects no event: code 31 must
    // arrive as Key::c, with ctrl on the event as well as on the current modifiers.
    if (c.record.kind == in::kKeyPressed && c.events == 1) {
      EXPECT_EQ(raw.events[0].key, ui::Key::c);
      EXPECT_TRUE(raw.events[0].modifiers.ctrl);
    }
    // 0x1F600 lies above the 16-bit range and must arrive as one whole UTF-8 character. 0xD800 is
    // half of a UTF-16 pair and no character by itself, so it expects no event.
    if (c.record.kind == in::kCharacter && c.events == 1) { EXPECT_EQ(raw.events[0].text, "😀"); }
  }

  // Positions are points already, whatever the scale; Shift is bit 0; Command stays off.
  const EditorInputEvent click = record(in::kPointerPressed, 0, 1 | 8, 0, 10.0f, 20.0f);
  ui::RawInput raw;
  ostrel::HostBridgeBatch host;
  ostrel::translate_surface_events(std::span(&click, 1), raw, host, 2.0f, kSurfaceInputRules);
  // Ends the test here if the event is absent, since the lines below index raw.events[0].
  ASSERT_EQ(raw.events.size(), 1u);
  // The call passed a scale of 2, so a translator that applied it would give 5 or 20 here instead
  // of 10.
  EXPECT_EQ(raw.events[0].pos.x, 10.0f);
  EXPECT_EQ(raw.events[0].pos.y, 20.0f);
  EXPECT_TRUE(raw.events[0].modifiers.shift);
  // The click carried modifiers 1 | 8 = 9, so bit 3 was set and still must not turn Command on.
  EXPECT_FALSE(raw.events[0].modifiers.mac_cmd);

  for (const std::int32_t code : {0, 12}) {
    ui::Context ctx;
    ostrel::HostBridgeBatch batch;
    ui::RawInput ignored;
    const EditorInputEvent language = record(in::kLanguage, 0, 0, code);
    ostrel::translate_surface_events(std::span(&language, 1), ignored, batch, 1.0f,
                                     kSurfaceInputRules);
    // Language leaves through the batch, not the raw input: store has to put it into the context
    // before host_language can read it back.
    EXPECT_TRUE(batch.store(ctx));
    EXPECT_EQ(ostrel::host_language(ctx), 0u) << code;  // English
  }
}

// A program that answers every poll with more records than asked for and notes the
// cursor codes and waits. [the loop's thread]
struct GreedySurface {
  std::vector<std::uint32_t> cursors;
  std::vector<std::uint32_t> waits;
  // The capacity passed by the latest poll.
  std::uint32_t asked = 0;
  // The callbacks are static because the descriptor holds plain function pointers. They find the
  // object through `this`, so it must stay in place while a host uses the descriptor.
  FrameSurfaceDescriptor descriptor() {
    return {kFrameSurfaceVersion,
            sizeof(FrameSurfaceDescriptor),
            this,
            &present,
            &poll,
            &wait,
            &cursor};
  }
  static GreedySurface& of(void* c) { return *static_cast<GreedySurface*>(c); }
  static void present(void*, const std::uint8_t*, std::uint32_t, std::uint32_t) {}
  static std::uint32_t poll(void* c, EditorInputEvent* out, std::uint32_t capacity) {
    of(c).asked = capacity;
    // Writes only the slots it was given, then claims 80. With a capacity of 64, a caller that
    // believed the answer would read 16 records past the end.
    for (std::uint32_t i = 0; i < capacity; ++i) out[i] = record(in::kPointerMoved, 0, 0, 0, 1, 1);
    return 80;
  }
  static std::uint8_t wait(void* c, std::uint32_t ms) {
    of(c).waits.push_back(ms);
    return 0;
  }
  static void cursor(void* c, std::uint32_t code) { of(c).cursors.push_back(code); }
};

TEST(BrisquelSurfaceRecords, APollAnsweringEightyHandsOverSixtyFourAndCursorsGoOutOnChange) {
  GreedySurface surface;
  auto host = ostrel::make_surface_host(surface.descriptor(), kSurfaceInputRules);
  ui::Context ctx;
  const ostrel::FrameSurfaceHost::Input input = host->collect_input(ctx);
  EXPECT_EQ(surface.asked, 64u);
  EXPECT_EQ(input.raw.events.size(), 64u);

  for (const ui::CursorIcon icon : {ui::CursorIcon::pointing_hand, ui::CursorIcon::pointing_hand,
                                    ui::CursorIcon::text, ui::CursorIcon::default_})
    host->set_cursor(icon);
  // Four calls give three codes: the hand goes out as 1, its repeat is dropped, text is 2 and the
  // default is 0.
  EXPECT_EQ(surface.cursors, (std::vector<std::uint32_t>{1, 2, 0}));
  (void)host->wait(400us);
  EXPECT_EQ(surface.waits, std::vector<std::uint32_t>{1}) << "a wait under 1 ms asks for 1 ms";
}

// The loop on the test's own thread with a clock the frames move.
class StepClock final : public ostrel::EditorClock {
 public:
  std::chrono::steady_clock::time_point now() override { return t; }
  // Public so that LoopRun's wait and draw callback can advance it; now() itself never moves the
  // time.
  std::chrono::steady_clock::time_point t{std::chrono::seconds(50)};
};

// Surface, clock and stop flag for one run of the loop. Everything happens on the calling thread,
// so the log needs no lock and keeps the exact order of calls.
struct LoopRun {
  std::vector<std::string> log;  // "frame WxH@scale", "wait N"
  std::shared_ptr<StepClock> clock = std::make_shared<StepClock>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  // How far each draw moves the clock, standing for the time a frame costs.
  std::chrono::nanoseconds frame_time{0};
  // Must start at 1 or more: wait decrements before it compares, so 0 would wrap to the largest
  // size_t and the stop flag would stay down.
  std::size_t waits_until_stop = 2;

  FrameSurfaceDescriptor descriptor() {
    return {kFrameSurfaceVersion,
            sizeof(FrameSurfaceDescriptor),
            this,
            &present,
            &poll,
            &wait,
            &cursor};
  }
  static LoopRun& of(void* c) { return *static_cast<LoopRun*>(c); }
  static void present(void* c, const std::uint8_t*, std::uint32_t w, std::uint32_t h) {
    of(c).log.push_back("present " + std::to_string(w) + "x" + std::to_string(h));
  }
  // Reports no input, so after the first frame nothing asks for another one and the loop turns
  // idle.
  static std::uint32_t poll(void*, EditorInputEvent*, std::uint32_t) { return 0; }
  static std::uint8_t wait(void* c, std::uint32_t ms) {
    LoopRun& run = of(c);
    run.log.push_back("wait " + std::to_string(ms));
    // Advances the clock by the requested time instead of sleeping, so the loop sees the wait as
    // fully elapsed.
    run.clock->t += std::chrono::milliseconds(ms);
    if (--run.waits_until_stop == 0) run.stop->store(true);
    return 0;
  }
  static void cursor(void*, std::uint32_t) {}

  void run(const std::vector<ostrel::RunnerMessage>& queued, std::uint32_t width,
           std::uint32_t height, float scale) {
    auto [sender, receiver] = base::make_bounded_channel<ostrel::RunnerMessage>(8);
    auto [ready, ready_receiver] = base::make_bounded_channel<bool>(1);
    // Nothing reads the channel until the loop starts below, so a list has to fit in its 8 slots.
    for (const auto& m : queued) ASSERT_TRUE(sender.try_send(m));
    auto bridge = std::make_shared<plugin::EditorBridge>(
        std::make_shared<plugin::LockedEngine>(EngineParts{}),
        std::make_shared<plugin::HandlerSlot>());
    auto app =
        make_runner_app(make_drawing_editor(bridge, [this](ui::Ui& ui, plugin::EditorBridge&) {
          const ui::Rect r = ui.ctx().screen_rect();
          // Cutting to three characters turns "4.000000" into "4.0". The width is in points,
          // whereas present logs pixels.
          log.push_back("frame @" + std::to_string(ui.ctx().pixels_per_point()).substr(0, 3) + " " +
                        std::to_string(static_cast<int>(r.width())));
          clock->t += frame_time;
        }));
    ostrel::run_frame_surface_editor(std::move(receiver), std::move(ready),
                                     ostrel::make_surface_host(descriptor(), kSurfaceInputRules),
                                     std::move(app), stop, width, height, scale, clock);
  }
};

TEST(BrisquelEditorLoop, AppliesQueuedMessagesBeforeOneFrameAtTheLastSize) {
  LoopRun run;
  run.waits_until_stop = 1;
  run.run({ostrel::RunnerMessage::resize(0, 300), ostrel::RunnerMessage::resize(500, 300),
           ostrel::RunnerMessage::resize(400, 200), ostrel::RunnerMessage::scale(8.0f)},
          860, 480, 1.0f);
  // One frame covers all four messages: the last size, 400x200, wins and scale 8 is held to 4, so
  // the width is 400 / 4 = 100 points. The frame took no time, which leaves the full 16 ms to
  // wait.
  EXPECT_EQ(run.log, (std::vector<std::string>{"frame @4.0 100", "present 400x200", "wait 16"}));

  LoopRun small;
  small.waits_until_stop = 1;
  small.run({ostrel::RunnerMessage::resize(0, 300), ostrel::RunnerMessage::scale(0.1f)}, 860, 480,
            1.0f);
  // A width of 0 is raised to 1 pixel and scale 0.1 to 0.5, which makes the frame 1 / 0.5 = 2
  // points wide.
  EXPECT_EQ(small.log, (std::vector<std::string>{"frame @0.5 2", "present 1x300", "wait 16"}));
}

TEST(BrisquelEditorLoop, PacesFramesAndIdles) {
  struct Case {
    const char* name;
    std::chrono::nanoseconds frame_time;
    std::vector<std::string> log;
  } cases[] = {
      // A long frame starts the next cycle at once; the idle cycle after it waits 25 ms.
      {"20 ms frame", 20ms, {"frame @1.0 860", "present 860x480", "wait 25", "wait 25"}},
      // 0.4 ms left of the 16 ms budget asks for the least the program takes.
      {"15.6 ms frame", 15600us, {"frame @1.0 860", "present 860x480", "wait 1", "wait 25"}},
  };
  for (const Case& c : cases) {
    LoopRun run;
    run.frame_time = c.frame_time;
    // The default of two waits ends each run. The 20 ms frame overruns its budget and logs no wait
    // of its own, so both are idle waits; the 15.6 ms frame uses the first for its remainder.
    run.run({}, 860, 480, 1.0f);
    EXPECT_EQ(run.log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace brisquel::editor
