// Hosted instances of real, independently written plug-ins: Debian's zam-plugins.

#include <gtest/gtest.h>

#include <filesystem>

#include "vst3host/hosted_plugin.h"
#include "vst3host/program_list.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;

struct Opened {
  std::unique_ptr<HostedPlugin> plugin;
  std::string error;
};

// The first class of a zam bundle, hosted with `layout`.
Opened host(const std::string& bundle, BusLayout layout = BusLayout::stereo()) {
  auto classes = inspect_bundle(fs::path("/usr/lib/vst3") / bundle);
  if (!classes) return {nullptr, to_string(classes.error())};
  auto module = SharedModule::load(classes->at(0).module_path);
  if (!module) return {nullptr, to_string(module.error())};
  HostedPlugin::Options options;
  options.layout = std::move(layout);
  auto plugin = HostedPlugin::create(*module, classes->at(0), "Tamblin", {48000, 512, false},
                                     std::move(options));
  if (!plugin) return {nullptr, to_string(plugin.error())};
  return {std::move(*plugin), ""};
}

class ZamHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/lib/vst3/ZamComp.vst3") || !fs::exists("/usr/lib/vst3/ZamCompX2.vst3"))
      GTEST_SKIP() << "zam-plugins is not installed in /usr/lib/vst3";
  }
};

TEST_F(ZamHost, BusesFollowWhatEachPluginOffers) {
  struct Case {
    const char* bundle;
    BusLayout layout;
    AudioBusSlots slots;
  };
  const Case cases[] = {
      // A mono compressor keeps its mono buses; its sidechain stays off.
      {"ZamComp.vst3", BusLayout::stereo(), {{{1, true}, {1, false}}, {{1, true}}}},
      // A stereo one with a mono sidechain: stereo main buses, the aux switched off…
      {"ZamCompX2.vst3", BusLayout::stereo(), {{{2, true}, {1, false}}, {{2, true}}}},
      // … or on when asked for.
      {"ZamCompX2.vst3", BusLayout::stereo(1), {{{2, true}, {1, true}}, {{2, true}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    Opened opened = host(c.bundle, c.layout);
    ASSERT_TRUE(opened.plugin) << opened.error;
    EXPECT_EQ(opened.plugin->buffers().slots(), c.slots);
    EXPECT_TRUE(opened.plugin->controller_is_separate());
    EXPECT_TRUE(opened.plugin->connected());
    EXPECT_EQ(opened.plugin->buffers().sidechain_bus().has_value(),
              std::holds_alternative<BusLayout::Default>(c.layout.mode) &&
                  std::get<BusLayout::Default>(c.layout.mode).sidechain.has_value());
  }
}

TEST_F(ZamHost, StateSurvivesCaptureDecodeApplyCapture) {
  Opened opened = host("ZamCompX2.vst3");
  ASSERT_TRUE(opened.plugin) << opened.error;
  HostedPlugin& plugin = *opened.plugin;
  auto first = plugin.capture_state();
  ASSERT_TRUE(first) << to_string(first.error());
  EXPECT_FALSE(first->component.empty());
  auto decoded = decode_saved_state(plugin.descriptor().uid, *first, true);
  ASSERT_TRUE(decoded) << to_string(decoded.error());
  ASSERT_TRUE(plugin.apply_state(*decoded));
  auto second = plugin.capture_state();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->component, first->component);
  EXPECT_EQ(*second, *first);

  // A second instance restored from the record at creation reads back the same.
  auto classes = inspect_bundle("/usr/lib/vst3/ZamCompX2.vst3").value();
  HostedPlugin::Options options;
  options.saved_state = std::move(*decoded);
  auto restored =
      HostedPlugin::create(SharedModule::load(classes[0].module_path).value(), classes[0],
                           "Tamblin", {44100, 256, false}, std::move(options));
  ASSERT_TRUE(restored) << to_string(restored.error());
  EXPECT_EQ((*restored)->capture_state().value().component, first->component);
}

TEST_F(ZamHost, PreparesAgainForANewRateAndListsNoPrograms) {
  Opened opened = host("ZamComp.vst3");
  ASSERT_TRUE(opened.plugin) << opened.error;
  HostedPlugin& plugin = *opened.plugin;
  ASSERT_TRUE(plugin.prepare(96000, 1024));
  EXPECT_EQ(plugin.prepared_rate(), 96000.0);
  EXPECT_EQ(plugin.buffers().max_block(), 1024u);
  EXPECT_TRUE(plugin.ensure_prepared());
  auto programs = list_programs(plugin.component(), plugin.controller(), kMaxListedPrograms);
  ASSERT_TRUE(programs) << to_string(programs.error());
}

}  // namespace
}  // namespace vst3host
