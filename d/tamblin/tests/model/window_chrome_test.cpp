// The standalone window's own chrome on headless frames of the whole workspace: the
// top bar above the title row, the unsaved bullet, the zones the window layer's hit
// test answers from, and the updater reached through the Help menu against the
// updater's loopback HTTPS server.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "base/json.h"
#include "editor/editor_fakes.h"
#include "main/run_window.h"
#include "model/app_model_fakes.h"
#include "support/fixed_font.h"
#include "support/loopback_https_server.h"
#include "support/test_certificates.h"
#include "testing/temp_dir.h"
#include "ui/ui.h"
#include "ui/window_zones.h"
#include "update/release_feed.h"
#include "update/update_controller.h"

namespace tamblin::app {
namespace {

using namespace std::chrono_literals;

constexpr ui::Vec2 kWindow{1080.0f, 680.0f};

// The standalone window's views drawn frame after frame, with the pointer scripted.
struct WindowFrames : ::testing::Test {
  // Declared before the rig, so it is in place before the rig is built and goes away after it.
  editor::testing::ConfigHome config;
  testing::ModelRig rig;
  // Held by pointer so that a test can swap in a fresh context between rounds.
  std::unique_ptr<ui::Context> context = fresh_context();
  ui::Context& ctx() { return *context; }
  std::unique_ptr<editor::EditorState> views = standalone_views_state();
  editor::EditorSnapshot snapshot;
  editor::WorkspaceModel workspace;
  // Input waiting for the next frame; frame() hands it over and leaves the list empty.
  std::vector<ui::Event> events;
  double time = 0.0;
  FrameAnswer last;

  static std::unique_ptr<ui::Context> fresh_context() {
    auto c = std::make_unique<ui::Context>();
    c->set_text_layouter(ui::test::make_fixed_font());
    // The tests find widgets by their labels in the accessibility tree, so without this nodes()
    // would find nothing.
    c->enable_accessibility(true);
    return c;
  }
  void SetUp() override { rig.load_audio("/music/song.wav"); }
  // Brings the session and the unsaved mark up to date before drawing, so an edit made through the
  // rig shows in the very next frame. The returned reference is to last, which the following call
  // overwrites.
  const FrameAnswer& frame() {
    snapshot.session = rig->session();
    workspace.snapshot = &snapshot;
    workspace.language = base::Language::English;
    workspace.hosted = false;
    add_window_chrome(workspace, rig->has_unsaved_edits(), false);
    ui::RawInput in;
    // Advances the clock first and then uses it, so the first frame is at 1/60 s and time never
    // stands still.
    in.time = time += 1.0 / 60.0;
    in.screen_rect = ui::Rect{{0.0f, 0.0f}, kWindow};
    // Takes the events and empties the list in one step, so a click is delivered once and not
    // repeated in later frames.
    in.events = std::exchange(events, {});
    last = draw_frame(ctx(), std::move(in), *rig, workspace, *views, &editor::show_workspace);
    return last;
  }
  // The pointers lead into the last frame's output. Use them before the next call to frame(), or
  // keep a copy of the bounds.
  std::vector<const ui::AccessNode*> nodes(std::string_view label) const {
    std::vector<const ui::AccessNode*> found;
    if (last.output.accessibility)
      for (const ui::AccessNode& n : last.output.accessibility->nodes)
        if (n.label == label) found.push_back(&n);
    return found;
  }
  // Returns a copy, which stays good over later frames. If several nodes share the label, the
  // first one counts.
  std::optional<ui::Rect> bounds(std::string_view label) const {
    const auto found = nodes(label);
    if (found.empty()) return std::nullopt;
    return found.front()->bounds;
  }
  // Only queues the events; nothing is clicked until the next frame(). The move comes first, so
  // the pointer is already there when the button goes down.
  void click(ui::Vec2 at) {
    events.push_back(ui::Event::pointer_moved(at));
    events.push_back(ui::Event::pointer_button(at, ui::PointerButton::primary, true));
    events.push_back(ui::Event::pointer_button(at, ui::PointerButton::primary, false));
  }
  // Clicks the node with `label` and draws frames until `ready` holds (at most ~2 s).
  bool click_until(std::string_view label, const std::function<bool()>& ready) {
    // Looks at the last frame drawn, so one must exist, and a label that is not on screen fails at
    // once without waiting.
    const std::optional<ui::Rect> r = bounds(label);
    if (!r) return false;
    click(r->center());
    for (int i = 0; i < 200; ++i) {
      // The first round delivers the click; later ones draw without input, and the pause gives
      // work outside the frame, such as a feed request, time to finish.
      frame();
      if (ready()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(WindowFrames, TheTopBarCarriesTitleAndWindowButtonsAboveTheTitleRow) {
  frame();
  frame();
  // Two "About Tamblin" nodes: the bar's product title and the row's brand mark.
  const auto about = nodes("About Tamblin");
  // Must be exactly two, since both are indexed below: the first has to end above y 26, the second
  // to start below it.
  ASSERT_EQ(about.size(), 2u);
  EXPECT_LE(about[0]->bounds.max.y, 26.0f) << "the bar's title";
  EXPECT_GE(about[1]->bounds.min.y, 26.0f) << "the brand mark in the row below";
  // One set of window buttons, in the bar.
  const auto close = nodes("Close");
  ASSERT_EQ(close.size(), 1u);
  EXPECT_LE(close[0]->bounds.max.y, 26.0f);
  // Places the button within the last 60 units of the 1080 wide window, that is, right of 1020.
  EXPECT_GT(close[0]->bounds.min.x, kWindow.x - 60.0f);
  // The row keeps the file name and the menus.
  ASSERT_TRUE(bounds("song.wav"));
  ASSERT_TRUE(bounds("Help"));
  EXPECT_GE(bounds("Help")->min.y, 26.0f);

  // Its close button asks to quit.
  click(close[0]->bounds.center());
  frame();
  // Looks for the command anywhere in the list, so other commands in the same frame do no harm.
  EXPECT_TRUE(std::ranges::any_of(last.commands, [](const editor::AppCommand& c) {
    return std::holds_alternative<editor::command::Quit>(c);
  }));
}

TEST_F(WindowFrames, AnEditGivesTheTitleRowItsBullet) {
  frame();
  frame();
  const std::optional<ui::Rect> clean = bounds("song.wav");
  ASSERT_TRUE(clean);
  // Loading a song must not count as an edit, or the clean width measured above would already
  // include the bullet.
  ASSERT_FALSE(rig->has_unsaved_edits());

  rig->set_master_volume(0.5f);
  ASSERT_TRUE(rig->has_unsaved_edits());
  frame();
  const std::optional<ui::Rect> edited = bounds("song.wav");
  ASSERT_TRUE(edited);
  // The name's space grows by the item spacing and the " •" laid out beside it.
  EXPECT_GT(edited->width(), clean->width() + 4.0f);
  EXPECT_EQ(rig->window_title(), "Tamblin · song.wav \u2022");
}

// Checks which zone wins where they overlap. A point near the border resizes even over the bar, as
// at 500, 3, and one near two borders, as at 1075, 675, gives the corner. A control beats both:
// the close button lies in the corner zone and still gets the default answer, neither resize nor
// drag.
TEST_F(WindowFrames, TheHitTestResizesAtTheEdgesAndDragsOnTheTitleRows) {
  frame();
  frame();
  // A reference into last, so no further frame may be drawn while it is in use.
  const ui::WindowZones& zones = last.output.platform.window_zones;
  const ui::Rect help = *bounds("Help");
  const ui::Rect close = nodes("Close").front()->bounds;
  using ui::ResizeEdge;
  using ui::WindowHit;
  struct Case {
    const char* what;
    ui::Vec2 at;
    ui::WindowHitAnswer expected;
  };
  const Case cases[] = {
      {"west edge", {2.0f, 300.0f}, {WindowHit::resize, ResizeEdge::west}},
      {"east edge", {kWindow.x - 3.0f, 300.0f}, {WindowHit::resize, ResizeEdge::east}},
      {"bottom edge", {500.0f, kWindow.y - 2.0f}, {WindowHit::resize, ResizeEdge::south}},
      {"top edge over the bar", {500.0f, 3.0f}, {WindowHit::resize, ResizeEdge::north}},
      {"south-east corner", {kWindow.x - 5.0f, kWindow.y - 5.0f},
       {WindowHit::resize, ResizeEdge::south_east}},
      {"north-west corner", {4.0f, 4.0f}, {WindowHit::resize, ResizeEdge::north_west}},
      {"the bar's status strip", {400.0f, 15.0f}, {WindowHit::drag, ResizeEdge::north}},
      {"the row right of the menus", {help.max.x + 120.0f, help.center().y},
       {WindowHit::drag, ResizeEdge::north}},
      {"a menu title", help.center(), {}},
      {"the close button, in the corner zone", close.center(), {}},
      {"the body", {500.0f, 400.0f}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::window_hit(zones, c.at, kWindow), c.expected) << c.what;
}

// ----- the updater -----

const update_test::TestCertificates& certificates() {
  // Made on first use and then shared, so the server and the client's trust anchor come from the
  // same set in both rounds.
  static const update_test::TestCertificates certs;
  return certs;
}

// Builds the feed's answer for version 0.2.4. With no update the latest version equals the current
// one and no download is described; otherwise it is 0.3.0 with a download on the given host.
std::string feed_reply(bool available, std::string_view host) {
  base::json::Value reply = base::json::Value::object();
  reply.set("product", "tamblin")
      .set("currentVersion", "0.2.4")
      .set("latestVersion", available ? "0.3.0" : "0.2.4")
      .set("channel", "stable")
      .set("updateAvailable", available);
  if (available) {
    const std::string file = "tamblin-0.3.0-linux-x64.AppImage";
    base::json::Value download = base::json::Value::object();
    download.set("version", "0.3.0")
        .set("fileName", file)
        .set("size", std::uint64_t{1024})
        .set("sha256", std::string(64, 'a'))
        .set("url", "https://" + std::string(host) + "/downloads/tamblin/" + file)
        .set("platform", "linux-x64")
        .set("arch", "x86_64")
        .set("kind", "appimage");
    reply.set("download", download);
  }
  return base::json::write(reply).value();
}

TEST_F(WindowFrames, TheHelpMenusRowOpensTheDialogThatAsksTheFeed) {
  const update::UpdateTexts& texts = update::update_texts(base::Language::English);
  // Runs the whole path from menu to dialog once for each answer the feed can give.
  for (const bool available : {false, true}) {
    SCOPED_TRACE(available ? "available" : "up to date");
    // Gives the second round a context of its own, so it does not begin with the menu or dialog
    // the first one left open.
    context = fresh_context();
    testing_support::TempDir dir;
    // Captured by reference and still empty here: the port is known only once the server exists.
    // It is filled in below before a request is made, so the reply carries the real address.
    std::string host;
    update_test::LoopbackHttpsServer server(certificates(), [&](const std::string&) {
      return update_test::ScriptedReply::ok(feed_reply(available, host));
    });
    host = "127.0.0.1:" + std::to_string(server.port());

    // The program's services, the feed pointed at the loopback server; checked a
    // moment ago, so no automatic check runs.
    update::UpdateServices services = update::UpdateServices::standard();
    // Points the preferences at the temporary directory, which keeps the test away from the user's
    // own settings.
    services.prefs_file = dir / "updates.json";
    {
      // The braces close the stream, so the file is fully written before the controller is
      // installed.
      std::ofstream prefs(*services.prefs_file);
      prefs << update::write_prefs(update::Prefs{
                   true, static_cast<std::uint64_t>(std::time(nullptr)), std::nullopt})
                   .value();
    }
    // Sends the real query to the loopback server. Its certificate comes from the test's own
    // authority, so the client must be given that one to trust, and the stop token is passed on so
    // a request can be cancelled.
    services.query_release_feed = [&](std::string_view product, std::string_view version,
                                      update::Platform platform, const pcm::CancelToken& stop) {
      update::ReleaseService service;
      service.endpoints = update::ReleaseEndpoints::for_hosts(host, host);
      service.client.trust_anchor_pem = certificates().ca_pem();
      service.client.cancel = stop;
      return update::query_release_feed(product, version, platform, service);
    };
    // Declared after the server, the host and the services it was set up with, so it is destroyed
    // before them.
    update::UpdateController controller =
        update::install_update_controller(ctx(), kUpdateProduct, "0.2.4", services);

    frame();
    frame();
    ASSERT_TRUE(click_until("Help", [&] { return bounds(texts.title_text).has_value(); }))
        << "the Help menu shows the Software Update row";
    ASSERT_TRUE(click_until(texts.title_text, [&] {
      return controller.state().dialog_open && bounds(texts.check_now_text).has_value();
    })) << "the row opens the dialog";
    // The status must be the one this round's reply calls for; a failed check or the other answer
    // keeps the wait going until it times out.
    const auto answered = [&] {
      const update::UpdateStatus status = controller.state().status;
      return available ? std::holds_alternative<update::Available>(status)
                       : std::holds_alternative<update::UpToDate>(status);
    };
    // Once the answer is in, the condition draws one more frame, so the dialog has been laid out
    // with the new status before its labels are read.
    ASSERT_TRUE(click_until(texts.check_now_text, [&] { return answered() && frame().output.passes; }))
        << "the feed's answer reaches the dialog";
    frame();
    // One connection for one press of the button: an automatic check would have added another.
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(controller.state().dialog_open);
    // Up to date offers another check; an update offers its download.
    EXPECT_TRUE(bounds(available ? texts.download_text : texts.check_now_text));
  }
}

}  // namespace
}  // namespace tamblin::app
