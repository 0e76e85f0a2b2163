// The plug-in editor's texts and stem meters in both ways a host shows it, with a song
// loaded from a saved state: the built module in the host library's native editor
// window (X11 child mode, on a virtual X server), and the frame-surface runner. The
// title row, the menu labels and the time display must hold glyphs: the same
// rectangles differ from the same frame drawn with no text engine (every text empty),
// and the vocals strip's meter rises once the plug-in plays the vocals' tone.

// GoogleTest and our headers before Xlib: Xlib's macros (None, Bool, Status) would
// break their declarations.
// clang-format off
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/thread_name.h"
#include "codec/wav_export.h"
#include "editor_fakes.h"
#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/editor_runners.h"
#include "plugin/component_fixture.h"
#include "png_encode.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/editor_host_link.h"
#include "state/editor/editor_app.h"
#include "state/editor/preferences.h"
#include "tamblin/host_parameters.h"
#include "tamblin/plugin_state_blob.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/thread_watch.h"
#include "testing/virtual_display.h"
#include "ui/context.h"
#include "view_fakes.h"
#include "vst3host/editor.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"
#include "vst3host/shared_plugin.h"
#include "x11core/xlib_threads.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace tamblin::editor {
namespace {

using namespace vst3::abi;
using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 980;
constexpr std::uint32_t kHeight = 640;
constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kSongMs = 20000;

// A frame as 0xRRGGBB words, row by row.
struct Frame {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  bool empty() const { return rgb.empty(); }
};

struct Rect {
  const char* name;
  std::uint32_t x0, y0, x1, y1;
};

// Where the editor at 980 x 640 (scale 1) puts its texts and the vocals strip's meter.
constexpr Rect kTextRects[] = {
    {"title row", 8, 8, 240, 38},
    {"menu labels", 245, 8, 570, 38},
    {"time display", 530, 72, 670, 100},
};
constexpr Rect kVocalsMeter = {"vocals meter", 234, 478, 248, 566};

// Pixels of `r` whose colour differs clearly between the two frames.
std::size_t differing(const Frame& a, const Frame& b, const Rect& r) {
  std::size_t n = 0;
  for (std::uint32_t y = r.y0; y < r.y1 && y < a.height && y < b.height; ++y)
    for (std::uint32_t x = r.x0; x < r.x1 && x < a.width && x < b.width; ++x) {
      const std::uint32_t p = a.rgb[std::size_t{y} * a.width + x];
      const std::uint32_t q = b.rgb[std::size_t{y} * b.width + x];
      int d = 0;
      for (int shift : {0, 8, 16})
        d += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
      if (d > 60) ++n;
    }
  return n;
}

// With TAMBLIN_EDITOR_PICTURES set to a folder, the frames are written there to look at.
void keep_picture(const Frame& f, const std::string& name) {
  const char* folder = std::getenv("TAMBLIN_EDITOR_PICTURES");
  if (folder == nullptr || f.empty()) return;
  ostrel::pictures::PngImage image;
  image.width = f.width;
  image.height = f.height;
  image.color_type = 2;
  image.rows.reserve(f.rgb.size() * 3);
  for (std::uint32_t p : f.rgb)
    for (int shift : {16, 8, 0})
      image.rows.push_back(static_cast<std::uint8_t>((p >> shift) & 0xFF));
  image.compression = 1;
  if (auto png = ostrel::pictures::encode_png(image)) {
    std::ofstream out(std::string(folder) + "/" + name + ".png", std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()),
              static_cast<std::streamsize>(png->size()));
  }
}

// A song on disk and its six stems: the vocals carry a 440 Hz tone, the others are
// silent; the saved state (the host's stream: a 32-bit length, then the blob) opens it.
struct Song {
  testing_support::TempDir dir;
  std::vector<std::uint8_t> stream;

  Song() {
    const std::uint64_t frames = kSongMs * kRate / 1000;
    const auto write = [&](const std::string& name, double amplitude) {
      const std::vector<float> mono = testing_support::sine(440, kRate, frames, amplitude);
      std::vector<float> samples;
      for (float s : mono) samples.insert(samples.end(), {s, s});
      const auto path = dir.path() / name;
      EXPECT_TRUE(codec::write_wav_export(
          path, pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::move(samples), kRate)));
      return path.string();
    };
    PracticeSession s;
    s.currentAudioPath = write("A song with a title.wav", 0.5);
    s.audioMetadata = AudioMetadata{*s.currentAudioPath, kSongMs, kRate, 2, "wav", 0};
    for (const StemKind kind : kAllStemKinds)
      s.stemPaths.set(kind, write(std::string(stem_kind_name(kind)) + ".wav",
                                  kind == StemKind::Vocals ? 0.5 : 0.0));
    const auto blob = encode_state_blob(saved_state_session(s));
    EXPECT_TRUE(blob);
    const auto n = static_cast<std::uint32_t>(blob->size());
    for (int i = 0; i < 4; ++i) stream.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    stream.insert(stream.end(), blob->begin(), blob->end());
  }
};

// The same editor drawn in this process with no text engine at all: every text lays
// out empty, everything else is in place. [any thread]
Frame frame_without_text(const Song& song) {
  plugin_fakes::Instance in;
  auto* stream = new plugin_fakes::MemoryStream(song.stream);
  EXPECT_EQ(in.component->setState(stream->stream()), kResultOk);
  stream->release();
  install_editor_constructor();
  auto link = std::make_shared<EditorHostLink>(in.object->engine(), in.object->handler_slot());
  std::unique_ptr<EditorApp> app = editor_constructor()(link);
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  Frame f{kWidth, kHeight, {}};
  for (int i = 0; i < 3; ++i) {
    app->sync_context(ctx);
    (void)ostrel::draw_editor_frame(ctx, canvas, kWidth, kHeight, 1.0f, ui::RawInput{},
                                    [&](ui::Ui& ui) { app->update(ui); });
  }
  for (std::uint32_t p : canvas.pixels()) f.rgb.push_back(p & 0xFFFFFFu);
  return f;
}

void expect_texts(const Frame& shown, const Frame& without_text) {
  ASSERT_EQ(shown.width, kWidth);
  ASSERT_EQ(shown.height, kHeight);
  for (const Rect& r : kTextRects)
    EXPECT_GT(differing(shown, without_text, r), 60u) << r.name << " holds no glyphs";
}

// The restore has settled: no restore or prepare thread runs, every text holds glyphs,
// and the editor shows the same picture twice running. Both tests wait for this rather
// than for a fixed time, so a loaded machine only makes them slower.
bool settled(const Frame& now, const Frame& before, const Frame& without_text) {
  if (testing_support::threads_named(base::os_thread_name("tamblin-vst3-restore")) != 0 ||
      testing_support::threads_named(base::os_thread_name("tamblin-vst3-prep")) != 0)
    return false;
  if (now.empty() || now.width != kWidth || now.height != kHeight || now.rgb != before.rgb)
    return false;
  return std::ranges::all_of(
      kTextRects, [&](const Rect& r) { return differing(now, without_text, r) > 60u; });
}

// ----- the built module in the host library's native editor window -----

// The window of WM_CLASS "OrvathVst3HostEditor" on the display, and its first child
// (the plug-in's editor window).
::Window editor_child(Display* x) {
  ::Window root = 0, parent = 0, *top = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &top, &count) == 0) return 0;
  ::Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XClassHint hint{};
    if (XGetClassHint(x, top[i], &hint) == 0) continue;
    const bool ours = hint.res_class && std::string(hint.res_class) == "OrvathVst3HostEditor";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!ours) continue;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, top[i], &root, &parent, &children, &n) != 0 && n > 0) found = children[0];
    if (children) XFree(children);
  }
  if (top) XFree(top);
  return found;
}

Frame window_frame(Display* x, ::Window w) {
  XWindowAttributes a{};
  if (w == 0 || XGetWindowAttributes(x, w, &a) == 0) return {};
  XImage* image = XGetImage(x, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Frame f{static_cast<std::uint32_t>(a.width), static_cast<std::uint32_t>(a.height), {}};
  for (int row = 0; row < a.height; ++row)
    for (int col = 0; col < a.width; ++col)
      f.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xFFFFFFul));
  XDestroyImage(image);
  return f;
}

TEST(editor_texts, TheModulesEditorInTheHostsNativeWindowShowsTextsAndAStemMeter) {
  auto server = testing_support::VirtualDisplay::start(1280, 800);
  ASSERT_TRUE(server) << server.error();
  x11core::init_xlib_threads();
  testing::ConfigHome home;
  Song song;
  const Frame reference = frame_without_text(song);

  auto classes = vst3host::inspect_bundle(TAMBLIN_PLUGIN_BUNDLE);
  ASSERT_TRUE(classes) << vst3host::to_string(classes.error());
  auto module = vst3host::SharedModule::load(classes->front().module_path);
  ASSERT_TRUE(module);
  vst3host::HostedPlugin::Options options;
  options.saved_state = vst3host::PluginStateBytes{song.stream, std::nullopt, true};
  auto created = vst3host::HostedPlugin::create(*module, classes->front(), "Tamblin tests",
                                                {double(kRate), 512, false}, std::move(options));
  ASSERT_TRUE(created) << vst3host::to_string(created.error());
  vst3host::SharedPlugin plugin(std::move(*created));

  auto editor = vst3host::spawn_editor_thread(plugin, {"Tamblin · Tamblin", 1.0f});
  ASSERT_TRUE(editor) << vst3host::to_string(editor.error());
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);

  // Blocks as a host's audio thread renders them, stopped.
  std::vector<float> left(512), right(512), dry_left(512), dry_right(512);
  vst3host::HostTransport transport{double(kRate), 120, 0, 0.0, 4, 4, false};
  const auto render = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      (void)plugin.process_block(left, right, dry_left, dry_right, transport);
      transport.position_samples += 512;
    }
  };
  Frame stopped, previous;
  for (int i = 0; i < 1500 && stopped.empty(); ++i) {
    render(4);
    std::this_thread::sleep_for(20ms);
    Frame now = window_frame(x, editor_child(x));
    if (settled(now, previous, reference))
      stopped = std::move(now);
    else
      previous = std::move(now);
  }
  keep_picture(reference, "editor-without-text");
  keep_picture(stopped, "editor-x11-stopped");
  expect_texts(stopped, reference);

  // Play: the vocals strip's meter rises.
  ASSERT_TRUE(plugin.set_param(static_cast<std::uint32_t>(HostParameter::TransportPlay), 1.0));
  Frame playing;
  float heard = 0.0f;
  for (int i = 0; i < 300; ++i) {
    render(1);  // about as fast as it plays: the song lasts the whole wait
    for (float v : left) heard = std::max(heard, std::fabs(v));
    std::this_thread::sleep_for(20ms);
    if (heard > 0.1f && i > 10) {
      playing = window_frame(x, editor_child(x));
      if (differing(playing, stopped, kVocalsMeter) > 40) break;
    }
  }
  keep_picture(playing, "editor-x11-playing");
  EXPECT_GT(heard, 0.1f) << "the plug-in never played the song";
  EXPECT_GT(differing(playing, stopped, kVocalsMeter), 40u) << "the vocals meter stays down";

  editor->close();
  XCloseDisplay(x);
}

// ----- the frame-surface runner -----

TEST(editor_texts, TheFrameSurfaceRunnerShowsTextsAndAStemMeter) {
  testing::ConfigHome home;
  Song song;
  const Frame reference = frame_without_text(song);

  install_editor_constructor();
  plugin_fakes::Instance in;
  auto* stream = new plugin_fakes::MemoryStream(song.stream);
  ASSERT_EQ(in.component->setState(stream->stream()), kResultOk);
  stream->release();
  in.start(kRate, 512);
  IPlugView* view = in.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  testing::FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  auto* frame = new testing::FakeFrame(true);
  ASSERT_EQ(view->setFrame(frame->frame()), kResultOk);
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);

  std::vector<float> left(512), right(512);
  const auto render = [&](int blocks) {
    for (int i = 0; i < blocks; ++i)
      (void)in.engine().lock.with_lock(
          [&] { in.engine().state.engine_process({}, {}, left, right); });
  };
  const auto shown = [&] {
    std::lock_guard lock(surface.mutex);
    Frame f{surface.last_width, surface.last_height, {}};
    for (std::size_t i = 0; i + 3 < surface.last_pixels.size(); i += 4)
      f.rgb.push_back(std::uint32_t{surface.last_pixels[i]} << 16 |
                      std::uint32_t{surface.last_pixels[i + 1]} << 8 | surface.last_pixels[i + 2]);
    return f;
  };
  Frame stopped, previous;
  for (int i = 0; i < 1500 && stopped.empty(); ++i) {
    render(4);
    frame->turn(20ms);
    Frame now = shown();
    if (i >= 60 && settled(now, previous, reference))
      stopped = std::move(now);
    else
      previous = std::move(now);
  }
  if (stopped.empty()) stopped = std::move(previous);
  keep_picture(stopped, "editor-surface-stopped");
  expect_texts(stopped, reference);

  (void)in.engine().lock.with_lock([&] {
    in.engine().state.apply_host_change(static_cast<std::uint16_t>(HostParameter::TransportPlay),
                                        1.0f);
  });
  Frame playing;
  for (int i = 0; i < 300; ++i) {
    render(1);
    frame->turn(20ms);
    playing = shown();
    if (differing(playing, stopped, kVocalsMeter) > 40) break;
  }
  keep_picture(playing, "editor-surface-playing");
  EXPECT_GT(differing(playing, stopped, kVocalsMeter), 40u) << "the vocals meter stays down";

  ASSERT_EQ(view->removed(), kResultOk);
  view->release();
  frame->release();
}

}  // namespace
}  // namespace tamblin::editor
