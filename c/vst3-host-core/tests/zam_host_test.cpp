// Hosted instances of real, independently written plug-ins: Debian's zam-plugins.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/setup_tools.h"
#include "testing/signals.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/offline_render.h"
#include "vst3host/program_list.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;

// Opens real plug-in bundles through the hosting layer and checks their buses, state round trips,
// re-preparation, sound and what they print. The tests start from host(), which inspects a bundle,
// loads its module and creates an instance, stopping at the first step that fails and handing back
// that step's error text. Audio is processed in place, so the tests keep the untouched sine to
// compare against. Text printed by a plug-in is caught by swapping the process's standard error
// for a temporary file while a callable runs.
struct Opened {
  std::unique_ptr<HostedPlugin> plugin;
  std::string error;
};

// The first class of a zam bundle, hosted with `layout`.
Opened host(const std::string& bundle, BusLayout layout = BusLayout::stereo(),
            ProcessConfig config = {48000, 512, false}) {
  // Failures travel back as text because GoogleTest's fatal assertions need a function that
  // returns void; the caller asserts on the pointer and prints the text.
  auto classes = inspect_bundle(fs::path("/usr/lib/vst3") / bundle);
  if (!classes) return {nullptr, to_string(classes.error())};
  auto module = SharedModule::load(classes->at(0).module_path);
  if (!module) return {nullptr, to_string(module.error())};
  HostedPlugin::Options options;
  options.layout = std::move(layout);
  auto plugin =
      HostedPlugin::create(*module, classes->at(0), "Tamblin", config, std::move(options));
  if (!plugin) return {nullptr, to_string(plugin.error())};
  return {std::move(*plugin), ""};
}

class ZamHost : public ::testing::Test {
 protected:
  // Runs before each test, but looks for only two of the bundles. A test that opens another one
  // learns of its absence from the error host() returns.
  void SetUp() override {
    if (!fs::exists("/usr/lib/vst3/ZamComp.vst3") || !fs::exists("/usr/lib/vst3/ZamCompX2.vst3"))
      SUITE_MISSING_SETUP_TOOL("zam-plugins (/usr/lib/vst3)");
  }
};

TEST_F(ZamHost, BusesFollowWhatEachPluginOffers) {
  struct Case {
    const char* bundle;
    BusLayout layout;
    // Each slot pairs a channel count with whether the bus is on, inputs before outputs. {{2,
    // true}, {1, false}}, {{2, true}} is a stereo main input, a mono sidechain left off and a
    // stereo main output.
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
    // A sidechain is expected exactly when the layout asked for one, as stereo(1) does. The
    // alternative is tested first because std::get throws when the variant holds another one.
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
  // The record is passed without a move because it is needed again below to create the second
  // instance.
  ASSERT_TRUE(plugin.apply_state(*decoded));
  auto second = plugin.capture_state();
  ASSERT_TRUE(second);
  // Compared on its own before the whole record, so a difference in the component's part is
  // reported separately.
  EXPECT_EQ(second->component, first->component);
  EXPECT_EQ(*second, *first);

  // A second instance restored from the record at creation reads back the same.
  auto classes = inspect_bundle("/usr/lib/vst3/ZamCompX2.vst3").value();
  // The second instance runs at 44100 Hz with 256-sample blocks instead of 48000 and 512, so the
  // component state must come back the same whatever the processing setup.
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
  // The instance was created for 48000 Hz and 512 samples, so both the rate and the largest block
  // change here, and the buffers must grow to 1024.
  ASSERT_TRUE(plugin.prepare(96000, 1024));
  EXPECT_EQ(plugin.prepared_rate(), 96000.0);
  EXPECT_EQ(plugin.buffers().max_block(), 1024u);
  EXPECT_TRUE(plugin.ensure_prepared());
  auto programs = list_programs(plugin.component(), plugin.controller(), kMaxListedPrograms);
  ASSERT_TRUE(programs) << to_string(programs.error());
}

// Finite and not silent, and not the input handed back untouched: the effect
// processed the sine.
void expect_processed(const std::vector<float>& samples, const std::vector<float>& input) {
  double energy = 0.0;
  for (float v : samples) {
    // A fatal assertion leaves only this helper, so the calling test carries on after a NaN or
    // infinity is reported.
    ASSERT_TRUE(std::isfinite(v));
    energy += double(v) * v;
  }
  // The root mean square of the samples. A sine of amplitude 0.5 has about 0.354, so the limit of
  // 0.01 lets the effect lower the level by roughly 31 dB before the result counts as silent.
  EXPECT_GT(std::sqrt(energy / double(samples.size())), 0.01);
  EXPECT_NE(samples, input);
}

TEST_F(ZamHost, BouncesASineInRealTimeBlocksAndOffline) {
  const std::vector<float> sine = testing_support::sine(440, 48000, 48000, 0.5);
  {
    // The enclosing block closes this instance before the offline one is opened.
    Opened opened = host("ZaMaximX2.vst3");
    ASSERT_TRUE(opened.plugin) << opened.error;
    std::vector<float> left = sine, right = sine;
    HostTransport transport{48000, 120, 0, 0.0, 4, 4, true};
    for (std::size_t at = 0; at < left.size(); at += 512) {
      // 48000 samples make 93 full blocks and a last one of 384, which bounce() receives as a
      // shorter span.
      const std::size_t n = std::min<std::size_t>(512, left.size() - at);
      auto r = opened.plugin->bounce(std::span(left).subspan(at, n),
                                     std::span(right).subspan(at, n), transport);
      ASSERT_TRUE(r) << to_string(r.error());
      // The caller keeps the clock: without this step each block would claim to start at the same
      // position. It advances by the samples actually sent, so the short last block counts as 384.
      transport.position_samples += static_cast<std::int64_t>(n);
    }
    expect_processed(left, sine);
    expect_processed(right, sine);
  }
  // The offline renderer drives an offline instance through the same entry.
  Opened opened = host("ZamTube.vst3", BusLayout::stereo(), {48000, 4096, true});
  ASSERT_TRUE(opened.plugin) << opened.error;
  const std::vector<float> input = testing_support::interleave({sine, sine});
  // The renderer overwrites its buffer, so the input stays in a separate copy for the comparison
  // at the end.
  std::vector<float> samples = input;
  std::atomic<std::uint32_t> percent{0};
  auto r = bounce_interleaved(*opened.plugin, samples, opened.plugin->latency_samples(), percent);
  ASSERT_TRUE(r) << to_string(r.error());
  EXPECT_EQ(percent.load(), 100u);
  expect_processed(samples, input);
}

// Everything the process writes to its standard error while `f` runs (the plug-ins'
// assertions are printed there).
template <class F>
std::string standard_error_of(F&& f) {
  // Text still buffered belongs to the old destination and is pushed out before the switch. The
  // second flush, after the call, does the same for text meant for the file.
  std::fflush(stderr);
  char path[] = "/tmp/zam-stderr-XXXXXX";
  // mkstemp writes the final name into the array, which is why it is not a string literal. The
  // name is unlinked at once; the file lives on through its descriptor and vanishes when that is
  // closed.
  const int file = ::mkstemp(path);
  // The callable is not run in this case.
  if (file < 0) return "(no temporary file)";
  ::unlink(path);
  // The switch is made on descriptor 2 and not on the stream, so output that bypasses this
  // program's stderr object is caught too. The duplicate keeps the old destination for restoring
  // it.
  const int saved = ::dup(2);
  ::dup2(file, 2);
  f();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  char buffer[4096];
  ::lseek(file, 0, SEEK_SET);
  // The writes left the shared file offset at the end, hence the rewind before this loop. It stops
  // at end of file or on a read error.
  for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
    text.append(buffer, std::size_t(n));
  ::close(file);
  return text;
}

TEST_F(ZamHost, TwoSecondsOfBlocksMeetNoAssertionAboutMissingOutputLists) {
  // DPF plug-ins write their meters through the output parameter changes on every block
  // and assert when the host passes none.
  Opened opened = host("ZamComp.vst3");
  ASSERT_TRUE(opened.plugin) << opened.error;
  const std::vector<float> sine = testing_support::sine(440, 48000, 96000, 0.5);
  std::vector<float> left = sine, right = sine;
  // A fatal assertion inside the lambda would leave only the lambda, so the outcome is carried out
  // in a flag, and the first failed block ends the loop.
  bool ok = true;
  const std::string printed = standard_error_of([&] {
    HostTransport transport{48000, 120, 0, 0.0, 4, 4, true};
    for (std::size_t at = 0; at < left.size() && ok; at += 512) {
      const std::size_t n = std::min<std::size_t>(512, left.size() - at);
      ok = opened.plugin
               ->bounce(std::span(left).subspan(at, n), std::span(right).subspan(at, n), transport)
               .has_value();
      transport.position_samples += static_cast<std::int64_t>(n);
    }
  });
  EXPECT_TRUE(ok);
  // Cut to 400 characters because an assertion that fires per block could repeat 188 times over
  // 96000 samples.
  EXPECT_EQ(printed.find("assertion"), std::string::npos) << printed.substr(0, 400);
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return std::isfinite(v); }));
}

TEST_F(ZamHost, ClosingAnInstanceReleasesItsProcessorBeforeItsComponent) {
  // DPF makes the component and its audio processor separate objects and complains when
  // the component goes first.
  std::string error;
  const std::string printed = standard_error_of([&] {
    // The instance lives inside the lambda so that its destruction happens while standard error is
    // being captured.
    Opened opened = host("ZamComp.vst3");
    error = opened.error;
  });
  // An instance that never opened would print no complaint either, so this shows that there was
  // something to close.
  EXPECT_EQ(error, "");
  EXPECT_EQ(printed.find("asked to delete component"), std::string::npos) << printed;
}

TEST_F(ZamHost, AStateThePluginRefusesLeavesItAtItsDefaultsAndIsSavedAgain) {
  // ZamAutoSat writes a one-byte state that its own setState refuses.
  if (!fs::exists("/usr/lib/vst3/ZamAutoSat.vst3"))
    SUITE_MISSING_SETUP_TOOL("ZamAutoSat of zam-plugins");
  Opened first = host("ZamAutoSat.vst3");
  ASSERT_TRUE(first.plugin) << first.error;
  auto saved = first.plugin->capture_state();
  ASSERT_TRUE(saved) << to_string(saved.error());
  auto decoded = decode_saved_state(first.plugin->descriptor().uid, *saved, true);
  ASSERT_TRUE(decoded);
  // The rest of the test depends on this refusal, so a plug-in that accepts the state stops it
  // here.
  ASSERT_FALSE(first.plugin->apply_state(*decoded)) << "ZamAutoSat now takes its own state";

  auto classes = inspect_bundle("/usr/lib/vst3/ZamAutoSat.vst3").value();
  HostedPlugin::Options options;
  options.saved_state = std::move(*decoded);
  auto reopened =
      HostedPlugin::create(SharedModule::load(classes[0].module_path).value(), classes[0],
                           "Tamblin", {48000, 512, false}, std::move(options));
  // A refused state does not make creation fail; the refusal is reported through state_notice()
  // instead.
  ASSERT_TRUE(reopened) << to_string(reopened.error());
  ASSERT_TRUE((*reopened)->state_notice());
  EXPECT_NE(to_string(*(*reopened)->state_notice()).find("IComponent::setState"),
            std::string::npos);
  // The whole record must match, not just the component's part.
  EXPECT_EQ((*reopened)->capture_state().value(), *saved);
}

}  // namespace
}  // namespace vst3host
