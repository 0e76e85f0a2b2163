// The companion host: finding the five companions, loading one instance per stem,
// handing stems over once, editors embedded or in their own window, the transport it
// publishes, the slot states, and releasing everything on the way out.

#include "tamblin/companion_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "base/program_path.h"
#include "editor_window_support.h"
#include "test_plugin/bundle.h"
#include "testing/temp_dir.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Bundle name first, product id second. The order must match the CompanionProduct values, because
// the fixture's companion() uses the enum value as an index into the list built from this table.
constexpr std::array<std::pair<const char*, const char*>, 5> kCompanions = {{
    {"Ludmark", "ludmark"},
    {"Zephyne", "zephyne"},
    {"Grumbolt", "grumbolt"},
    {"Dovrel", "dovrel"},
    {"Brisquel", "brisquel"},
}};

// A companion as the test plug-in plays it: a class of its own ("<name> Companion"),
// counted state with stem imports, and an editor that draws into the program's window
// unless told otherwise.
std::string companion_config(std::size_t index, const std::string& name, const std::string& view) {
  // Pads the id to 32 digits: index 0 gives 31 zeros and a 1. This holds up to index 8; after that
  // the number takes two digits and the id grows too long.
  const std::string uid = std::string(31, '0') + std::to_string(index + 1);
  return R"({"classes": [{"uid": ")" + uid + R"(", "name": ")" + name +
         R"( Companion"}], "instance": {"state_framing": "counted", "view": {"kind": ")" + view +
         R"(", "timer_ms": 50}}})";
}

// The pin is declared after the bundle and so is destroyed before it. The counters are reached
// through the pin, so it must be set before calls() is used.
struct Companion {
  test_plugin::TestBundle bundle;
  std::unique_ptr<test_plugin::PinnedModule> pin;
  const test_plugin::Calls& calls() const { return pin->calls(); }
};

class CompanionHostTest : public ::testing::Test {
 protected:
  // The five companions (or those named) in `folder`, matched by their product ids.
  void make_companions(const fs::path& folder, const std::string& view = "surface") {
    // Bundles are appended in table order. companion() therefore finds the right one only if the
    // vector was empty before this loop.
    for (const auto& [name, product] : kCompanions) {
      Companion c;
      // The current size serves as the index of the new companion, which gives each bundle in the
      // list a different class id.
      c.bundle =
          test_plugin::make_bundle(folder, name, companion_config(companions.size(), name, view));
      test_plugin::write_product(c.bundle, product);
      c.pin = std::make_unique<test_plugin::PinnedModule>(c.bundle.module);
      companions.push_back(std::move(c));
    }
  }
  // Points the plug-in folder at the test's temporary directory, so bundles made there are the
  // ones offered from that folder.
  CompanionDiscovery discovery() const {
    CompanionDiscovery d;
    d.probe = {VST3_PROBE_CHILD, seconds(8)};
    d.plugins_folder = dir.path();
    return d;
  }
  // Needs make_companions to have run; the index is not checked.
  const Companion& companion(CompanionProduct product) const {
    return companions[static_cast<std::size_t>(product)];
  }
  fs::path stem_file(const std::string& name) const {
    const fs::path path = dir.path() / name;
    // Four bytes are enough, as these tests need a file that exists and not one that can be
    // played. The stream is a temporary, so the file is written and closed before the path is
    // returned.
    std::ofstream(path) << "RIFF";
    return path;
  }

  // Declared before the companions and therefore destroyed after them, so the pinned modules are
  // let go while their folder still exists.
  testing_support::TempDir dir;
  std::vector<Companion> companions;
};

// Gives a fixed text on success because error() must not be called on a result that holds a value.
std::string error_of(const std::expected<std::unique_ptr<CompanionInsert>, std::string>& r) {
  return r ? std::string("(success)") : r.error();
}

TEST(CompanionTable, StemsProductsAndMatching) {
  // Six stems share five companions: Guitar and Other both map to Brisquel.
  const std::pair<StemKind, const char*> stems[] = {
      {StemKind::Vocals, "Ludmark"},  {StemKind::Drums, "Zephyne"},
      {StemKind::Bass, "Grumbolt"},   {StemKind::Guitar, "Brisquel"},
      {StemKind::Keyboard, "Dovrel"}, {StemKind::Other, "Brisquel"}};
  for (const auto& [stem, name] : stems) EXPECT_EQ(companion_name(companion_for_stem(stem)), name);

  struct Case {
    std::optional<std::string> product;
    std::string name;
    std::optional<CompanionProduct> match;
  };
  // The product id is compared without regard to case and wins over the name. Without a product
  // match the name decides, trimmed of surrounding blanks but otherwise whole, so neither a longer
  // nor a shorter name matches.
  const Case cases[] = {
      {"ZEPHYNE", "Anything", CompanionProduct::Zephyne},
      {"nattle", " dovrel\t", CompanionProduct::Dovrel},  // no product match: the name
      {std::nullopt, "Brisquel", CompanionProduct::Brisquel},
      {std::nullopt, "Brisquel FX", std::nullopt},
      {std::nullopt, "Ludmar", std::nullopt},
  };
  for (const Case& c : cases) {
    vst3host::PluginDescriptor d;
    d.name = c.name;
    d.orvath_product_id = c.product;
    EXPECT_EQ(match_companion(d), c.match) << c.name;
  }
}

TEST_F(CompanionHostTest, AMissingBundleIsReportedAndKeptAsTheStemsStatus) {
  CompanionHost host({});
  host.set_discovery(discovery());
  const std::string text =
      "Ludmark plugin (Ludmark.vst3) not found alongside Tamblin or in system VST3 paths";
  EXPECT_EQ(error_of(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f)), text);
  // Slot states are in stem order: 0 is Vocals, 1 Drums, 2 Bass, 3 Guitar and 5 Other.
  const auto states = host.slot_states();
  EXPECT_EQ(states[0].status_text, text);
  EXPECT_FALSE(states[0].available);
  EXPECT_FALSE(states[0].loaded);
  // Drums were never asked for, so the failure of Vocals must not show in their slot.
  EXPECT_EQ(states[1].status_text, std::nullopt);
  // Guitar is stem 3 and its companion Brisquel is product 4, the last row of kCompanions.
  EXPECT_EQ(states[3].product, 4);
  EXPECT_EQ(states[3].stem, 3);
}

// The one test that uses the "plugins" folder beside this test program, where the
// program looks first.
TEST_F(CompanionHostTest, TheProgramFindsItsCompanionsBesideItself) {
  const auto folder = base::running_executable_folder();
  ASSERT_TRUE(folder);
  const fs::path plugins = *folder / "plugins";
  // This folder outlives the test run. Bundles left by an interrupted run would otherwise be found
  // and spoil the check for missing companions.
  for (const auto& [name, product] : kCompanions)
    fs::remove_all(plugins / (std::string(name) + ".vst3"));
  // Keeps the search places the program itself would use; only the probe executable is replaced.
  CompanionDiscovery d = CompanionDiscovery::for_program();
  d.probe.program = VST3_PROBE_CHILD;  // this test program is no probe child
  {
    CompanionHost host({});
    host.set_discovery(d);
    EXPECT_EQ(error_of(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f)),
              "Ludmark plugin (Ludmark.vst3) not found alongside Tamblin or in system VST3 paths");
    // Trying again fails with the same text, and that text is what the slot keeps.
    EXPECT_EQ(host.slot_states()[0].status_text,
              error_of(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f)));
  }

  // Created only after the first host is gone, so the second one starts its search with the
  // bundles in place.
  make_companions(plugins);
  {
    CompanionHost host({});
    host.set_discovery(d);
    // Rates are brought into the range 8000 to 384000 before the plug-in sees them: 1000 becomes
    // 8000, and 500000 below becomes 384000.
    auto guitar = host.open_for_stem(StemKind::Guitar, {}, {}, 1000, 1.0f);
    ASSERT_TRUE(guitar) << error_of(guitar);
    EXPECT_EQ(companion(CompanionProduct::Brisquel).calls().last_sample_rate.load(), 8000.0);
    auto other = host.open_for_stem(StemKind::Other, {}, {}, 500000, 1.0f);
    ASSERT_TRUE(other) << error_of(other);
    EXPECT_EQ(companion(CompanionProduct::Brisquel).calls().last_sample_rate.load(), 384000.0);
    // Two instances of one module.
    EXPECT_EQ(companion(CompanionProduct::Brisquel).calls().components_alive.load(), 2);
    EXPECT_EQ(companion(CompanionProduct::Brisquel).calls().module_entry.load(), 1);
    EXPECT_EQ((*guitar)->plugin().descriptor().bundle_path, plugins / "Brisquel.vst3");
    const auto states = host.slot_states();
    // Opening a single stem makes every companion known, though only the slots that were opened
    // count as loaded.
    for (const auto& state : states) EXPECT_TRUE(state.available);
    EXPECT_TRUE(states[3].loaded && states[5].loaded && !states[0].loaded);
    // The arrow reaches the unique_ptr inside the expected, so this destroys the insert. It is not
    // the insert's own reset(), which would need (*guitar)->reset().
    guitar->reset();
    other->reset();
  }
  // Checked without waiting: once the host and both inserts are gone, no instance may remain.
  EXPECT_EQ(companion(CompanionProduct::Brisquel).calls().components_alive.load(), 0);
  // Unpins the modules before their files are removed.
  companions.clear();
  for (const auto& [name, product] : kCompanions)
    fs::remove_all(plugins / (std::string(name) + ".vst3"));
}

TEST_F(CompanionHostTest, TheScanRunsOnItsOwnThreadAndInstallsItsResult) {
  make_companions(dir.path());
  // Atomic so that the callback may run on a thread other than the test's.
  std::atomic<int> repaints{0};
  CompanionHost host([&] { ++repaints; });
  host.start_scan();  // no discovery request: nothing starts
  EXPECT_FALSE(host.scan_pending());
  host.set_discovery(discovery());
  host.start_scan();
  // The scan counts as pending as soon as start_scan returns, and every slot's state can show it.
  EXPECT_TRUE(host.scan_pending());
  EXPECT_TRUE(host.slot_states()[0].scan_pending);
  // The host must be ticked while waiting, since tick() is what takes in the finished scan.
  ASSERT_TRUE(vst3host::testing::eventually([&] {
    host.tick();
    return !host.scan_pending();
  }));
  // A lower bound only, because the number of repaints is not fixed.
  EXPECT_GE(repaints.load(), 1);
  for (const auto& state : host.slot_states()) EXPECT_TRUE(state.available && !state.scan_pending);
}

TEST_F(CompanionHostTest, EachStemFileIsHandedOverOnce) {
  make_companions(dir.path());
  CompanionHost host({});
  // Without a loaded instance the file has nowhere to go, even though it exists.
  EXPECT_EQ(host.hand_stem(StemKind::Vocals, stem_file("a.wav"), {}).error(), kNotLoadedForStem);
  host.set_discovery(discovery());
  const auto& calls = companion(CompanionProduct::Ludmark).calls();
  const fs::path a = stem_file("vocals.wav"), b = stem_file("vocals2.wav");
  struct Step {
    std::optional<fs::path> path;
    int imports;
    std::optional<fs::path> handed;
  };
  // Opening with the same path again does not import it again. A missing file or no path at all
  // leaves the count at 2 and b as the handed file, and the open still succeeds without a status
  // text.
  const Step steps[] = {
      {a, 1, a}, {a, 1, a}, {b, 2, b}, {dir.path() / "missing.wav", 2, b}, {std::nullopt, 2, b}};
  for (const Step& step : steps) {
    auto insert = host.open_for_stem(StemKind::Vocals, step.path, 98.0f, 48000, 1.0f);
    ASSERT_TRUE(insert) << error_of(insert);
    EXPECT_EQ(calls.stem_imports.load(), step.imports);
    EXPECT_EQ(host.slot_states()[0].handed_path, step.handed);
    EXPECT_EQ(host.slot_states()[0].status_text, std::nullopt);
  }
  // Five opens of the same stem reuse one instance.
  EXPECT_EQ(calls.components_alive.load(), 1);
  // With a path, the editor counts as current only if that file was the last one handed over;
  // without a path an open editor is enough.
  EXPECT_TRUE(host.focus_if_current(StemKind::Vocals, b));
  EXPECT_FALSE(host.focus_if_current(StemKind::Vocals, a));
  EXPECT_TRUE(host.focus_if_current(StemKind::Vocals, std::nullopt));

  // Going back to the earlier file is a new import, since b was the last one handed over: the
  // count goes from 2 to 3.
  ASSERT_TRUE(host.hand_stem(StemKind::Vocals, a, {}));
  EXPECT_EQ(calls.stem_imports.load(), 3);
  EXPECT_EQ(host.slot_states()[0].handed_path, a);
}

TEST_F(CompanionHostTest, EditorsStackCloseAndAreForgottenWhenTheUserClosesThem) {
  make_companions(dir.path());
  CompanionHost host({});
  host.set_discovery(discovery());
  ASSERT_TRUE(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f));
  ASSERT_TRUE(host.open_for_stem(StemKind::Drums, {}, {}, 48000, 9.0f));
  // The order runs from the bottom editor to the top one, the latest opened being last.
  EXPECT_EQ(host.editor_order(), (std::vector{StemKind::Vocals, StemKind::Drums}));
  // The requested scale of 9 reaches the plug-in as 3.
  EXPECT_EQ(companion(CompanionProduct::Zephyne).calls().last_scale.load(), 3.0f);
  ASSERT_TRUE(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f));  // raised, not reopened
  EXPECT_EQ(host.editor_order(), (std::vector{StemKind::Drums, StemKind::Vocals}));
  // Still one attachment after two opens, which shows that the existing view was raised.
  EXPECT_EQ(companion(CompanionProduct::Ludmark).calls().view_attached.load(), 1);
  ASSERT_TRUE(host.top_embedded_editor());
  EXPECT_EQ(host.top_embedded_editor()->stem, StemKind::Vocals);
  EXPECT_EQ(host.embedded_editors().size(), 2u);

  // Index 0 is the bottom of the stack, which is Drums now that Vocals has been raised.
  host.embedded_editors()[0].editor->shutdown();  // as when the user closes it
  // The host notices the closed editor on its next tick and takes it off the stack.
  host.tick();
  EXPECT_EQ(host.editor_order(), std::vector{StemKind::Vocals});
  EXPECT_FALSE(host.slot_states()[1].editor_open);
  EXPECT_TRUE(host.slot_states()[1].loaded);  // the insert keeps processing
  host.close_editor(StemKind::Vocals);
  EXPECT_TRUE(host.editor_order().empty());
  // Without an editor there is nothing to focus, even when no particular file is asked for.
  EXPECT_FALSE(host.focus_if_current(StemKind::Vocals, std::nullopt));
  EXPECT_EQ(companion(CompanionProduct::Ludmark).calls().views_alive.load(), 0);
}

TEST_F(CompanionHostTest, AnEditorThatCannotEmbedOpensInAWindowOfItsOwn) {
  make_companions(dir.path(), "x11");
  const std::string server = vst3host::testing::XServer::start();
  ASSERT_EQ(server, "");
  CompanionHost host({});
  host.set_discovery(discovery());
  ASSERT_TRUE(host.open_for_stem(StemKind::Bass, {}, {}, 48000, 1.0f));
  // The editor counts as open although it is missing from the embedded list, because it has a
  // window of its own.
  EXPECT_TRUE(host.slot_states()[2].editor_open);
  EXPECT_TRUE(host.embedded_editors().empty());
  vst3host::testing::XLook look;
  std::vector<std::string> titles;
  // The window may appear a little later, and front() below needs a list that is not empty.
  ASSERT_TRUE(vst3host::testing::eventually([&] { return !look.editor_windows().empty(); }));
  // The title is the class name, a middle dot (C2 B7 in UTF-8) and the program name.
  EXPECT_EQ(look.title(look.editor_windows().front()), "Grumbolt Companion \xC2\xB7 Tamblin");

  // A refusing view opens nowhere: the failure names the class.
  companions.clear();
  // With the list emptied, class ids and companion() start from Ludmark again. The separate folder
  // keeps these bundles apart from the x11 ones of the same names.
  make_companions(dir.path() / "refusing", "refusing");
  CompanionHost refusing({});
  auto d = discovery();
  d.plugins_folder = dir.path() / "refusing";
  refusing.set_discovery(d);
  EXPECT_EQ(
      error_of(refusing.open_for_stem(StemKind::Bass, {}, {}, 48000, 1.0f)),
      "Could not open Grumbolt Companion editor: plugin editor unavailable: plugin view does not "
      "support X11EmbedWindowID");
  // Only the editor failed; the instance stays loaded in its slot.
  EXPECT_TRUE(refusing.slot_states()[2].loaded);
}

TEST_F(CompanionHostTest, TheTransportIsSanitisedWhenPublished) {
  CompanionHost host({});
  struct Case {
    double tempo, speed;
    std::uint32_t rate;
    double stored_tempo, stored_speed;
    std::uint32_t stored_rate;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A tempo of 0 or NaN becomes 120 and 500 is capped at 320. Speeds of 0.05 and NaN count as
  // unusable and become 1, while 0.2 and 3.0 are moved to the nearest limit, 0.25 and 2.5.
  const Case cases[] = {
      {0.0, 1.0, 48000, 120.0, 1.0, 48000},      {nan, nan, 0, 120.0, 1.0, 8000},
      {500.0, 0.05, 500000, 320.0, 1.0, 384000}, {90.0, 3.0, 44100, 90.0, 2.5, 44100},
      {90.0, 0.2, 44100, 90.0, 0.25, 44100},
  };
  for (const Case& c : cases) {
    host.update_transport(true, 2000.0, c.tempo, c.speed, c.rate);
    const auto& t = *host.transport();
    EXPECT_EQ(t.tempo.load(), c.stored_tempo);
    EXPECT_EQ(t.speed.load(), c.stored_speed);
    EXPECT_EQ(t.sample_rate.load(), c.stored_rate);
    // The host takes milliseconds and publishes quarter notes: 2000 ms at 90 BPM is 90 / 60 * 2 =
    // 3. Speed plays no part in this.
    EXPECT_DOUBLE_EQ(t.position.load(), c.stored_tempo / 60.0 * 2.0);
    EXPECT_TRUE(t.playing.load());
  }
}

// Unloading and clearing release the instances on threads of their own; shutting down
// releases here and leaves no thread behind.
TEST_F(CompanionHostTest, ReleasingTearsEveryInstanceDown) {
  make_companions(dir.path());
  // These counters belong to the pinned modules, so they can still be read after the host has let
  // its instances go.
  const auto& ludmark = companion(CompanionProduct::Ludmark).calls();
  const auto& brisquel = companion(CompanionProduct::Brisquel).calls();
  {
    CompanionHost host({});
    host.set_discovery(discovery());
    ASSERT_TRUE(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f));
    auto insert = host.insert_for_stem(StemKind::Vocals, 48000);
    ASSERT_TRUE(insert);
    // Asking for an insert does not load anything; a stem without an instance gets null.
    EXPECT_EQ(host.insert_for_stem(StemKind::Drums, 48000), nullptr);
    host.bypass_flag(StemKind::Vocals)->store(true);
    EXPECT_TRUE(host.slot_states()[0].bypassed);
    host.unload_stem(StemKind::Vocals);
    // The slot is empty at once, whether or not the instance is still in use elsewhere.
    EXPECT_FALSE(host.slot_states()[0].loaded);
    EXPECT_EQ(ludmark.components_alive.load(), 1);  // the insert still holds it
    insert.reset();
    // The last holder is gone, but the release happens on another thread, so the count has to be
    // polled.
    EXPECT_TRUE(vst3host::testing::eventually([&] { return ludmark.components_alive == 0; }));

    ASSERT_TRUE(host.open_for_stem(StemKind::Guitar, {}, {}, 48000, 1.0f));
    ASSERT_TRUE(host.open_for_stem(StemKind::Other, {}, {}, 48000, 1.0f));
    // Both slots hold an instance of Brisquel, so its count must fall from two to zero.
    host.clear_all();
    EXPECT_TRUE(host.editor_order().empty());
    EXPECT_TRUE(vst3host::testing::eventually([&] { return brisquel.components_alive == 0; }));

    // Two companions loaded and an editor open when the program ends.
    ASSERT_TRUE(host.open_for_stem(StemKind::Vocals, {}, {}, 48000, 1.0f));
    ASSERT_TRUE(host.open_for_stem(StemKind::Other, {}, {}, 48000, 1.0f));
    // Leaves the editor of Other as the open one, so shutdown meets a companion with a view and
    // one without.
    host.close_editor(StemKind::Vocals);
    host.shutdown();
    // No polling here: everything must be gone by the time shutdown() returns.
    EXPECT_EQ(ludmark.components_alive.load(), 0);
    EXPECT_EQ(brisquel.components_alive.load(), 0);
    EXPECT_EQ(brisquel.views_alive.load(), 0);
  }
  // Looked up after the host's scope has ended, so a thread found now would have outlived it.
  for (const char* name :
       {"tamblin-unload", "tamblin-clear", "tamblin-companion-scan", "vst3-embedded-timer"})
    EXPECT_FALSE(vst3host::testing::thread_named(name)) << name;
}

}  // namespace
}  // namespace tamblin
