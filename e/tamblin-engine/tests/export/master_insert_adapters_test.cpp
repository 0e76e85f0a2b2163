// The master insert as the program drives it: load, sync, bypass, its editor and the
// export's render through a fresh offline instance, with the mix-bus plug-in played by
// the test plug-in in the "plugins" folder beside this test program (the one test that
// uses that folder's "Nattle.vst3").

#include "tamblin/master_insert_adapters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/program_path.h"
#include "test_plugin/bundle.h"

namespace tamblin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNattle = R"({"classes": [{"uid": "6f12ea4ac514d248a0eed587b5cc73eb",
    "name": "Nattle", "sub_categories": "Fx|Mastering"}],
  "instance": {"controller": "single", "state_framing": "counted", "component_state": "{",
    "params_in_state": true, "units": "component", "latency": 100,
    "parameters": [{"id": 38, "value": 0.0}], "process": {"gain": 2, "record": false}}})";

TEST(MasterInsertAdapters, LoadSyncToggleEditAndExport) {
  const auto folder = base::running_executable_folder();
  ASSERT_TRUE(folder);
  const fs::path plugins = *folder / "plugins";
  fs::remove_all(plugins / "Nattle.vst3");
  EXPECT_EQ(load_master_insert(48000, std::nullopt).error(),
            "VST3 bundle not found at Nattle.vst3");

  const auto bundle = test_plugin::make_bundle(plugins, "Nattle", kNattle);
  test_plugin::write_product(bundle, "nattle");
  {
    test_plugin::PinnedModule pin(bundle.module);
    EXPECT_EQ(load_master_insert(48000, "AAAA").error(),
              "state encoding error: invalid master component stream");

    auto slot = load_master_insert(48000, std::nullopt);
    ASSERT_TRUE(slot) << slot.error();
    EXPECT_FALSE(slot->bypass());
    const std::string initial = slot->state_text();

    // Two syncs without an edit read the state at most once.
    const int reads = pin.calls().component_get_state.load();
    EXPECT_EQ(sync_master_insert_state(*slot), false);
    EXPECT_EQ(sync_master_insert_state(*slot), false);
    EXPECT_LE(pin.calls().component_get_state.load() - reads, 1);

    // Toggling twice brings parameter 38 back.
    ASSERT_TRUE(toggle_master_insert_bypass(*slot));
    EXPECT_TRUE(slot->bypass());
    EXPECT_EQ(slot->plugin().param_value(38), 1.0);
    EXPECT_NE(slot->state_text(), initial);
    ASSERT_TRUE(toggle_master_insert_bypass(*slot));
    EXPECT_FALSE(slot->bypass());
    EXPECT_EQ(slot->plugin().param_value(38), 0.0);
    EXPECT_EQ(slot->state_text(), initial);

    // No view configured: the editor's failure is the host's text.
    EXPECT_EQ(open_master_insert_editor(*slot, 1.0f, {}).error(),
              "plugin editor unavailable: plugin does not provide an editor view");

    // The export: a fresh offline instance, latency compensated.
    std::vector<float> samples(20000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i / 2);
    std::vector<float> fractions;
    const int offline_before = pin.calls().components_alive.load();
    auto rendered = render_through_master_insert(
        samples, 48000, initial, [&](float f) { fractions.push_back(f); },
        vst3_master_insert_opener());
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_EQ(pin.calls().last_process_mode.load(), 2);              // prepared offline
    EXPECT_EQ(pin.calls().components_alive.load(), offline_before);  // and torn down
    EXPECT_EQ(samples[0], 200.0f);  // processed frame 100: input frame 100 × 2
    EXPECT_EQ(samples[1], 200.0f);
    EXPECT_EQ(samples[2 * 9899], 2.0f * 9999.0f);
    EXPECT_EQ(samples[2 * 9900], 0.0f);  // the tail was fed with silence
    ASSERT_FALSE(fractions.empty());
    EXPECT_GT(fractions.front(), 0.75f);
    EXPECT_FLOAT_EQ(fractions.back(), 0.85f);

    std::vector<float> odd(1001);
    EXPECT_EQ(
        render_through_master_insert(odd, 48000, std::nullopt, {}, vst3_master_insert_opener())
            .error(),
        "invalid audio configuration: expected interleaved stereo");
  }
  fs::remove_all(plugins / "Nattle.vst3");
}

}  // namespace
}  // namespace tamblin
