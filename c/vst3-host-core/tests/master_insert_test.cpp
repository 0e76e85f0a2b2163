// The master insert: the saved text judged before anything is loaded, the mix-bus class
// picked out of a bundle, the slot's state text, bypass and active preset, and the
// processor that keeps the master bus delayed by exactly the plug-in's latency.

#include "vst3host/master_insert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/program_path.h"
#include "master/master_bundle.h"
#include "test_plugin_fixture.h"
#include "testing/allocation_counter.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/program_list.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;
using test_plugin::Calls;

// In lower-case hex without braces or dashes, as master_class_uid() gives it. The class test also
// feeds the same digits in upper case and expects a match.
constexpr const char* kMasterUid = "6f12ea4ac514d248a0eed587b5cc73eb";
// The message holds just the bundle's name and not the folder searched, so one constant serves for
// a missing path, a temporary folder and the folder beside the program.
constexpr const char* kNotFound = "VST3 bundle not found at Nattle.vst3";
constexpr const char* kInvalidStream = "state encoding error: invalid master component stream";
// The slot test expects this block limit to turn up in slot.plan().max_block. The last master
// insert test loads its slot at 44100 instead of this rate, to show which of the two the plan
// follows.
const ProcessConfig kPlayback{48000, kMasterChunkFrames, false};

// The base64 text of a counted component state: `count`, then the payload bytes.
std::string counted(std::uint32_t count, std::string_view payload) {
  // The count is written low byte first, whatever the byte order of the machine. counted(1, "{")
  // gives the bytes 01 00 00 00 7B, whose base64 text is "AQAAAHs=", the literal used as saved
  // state in these tests.
  std::vector<std::uint8_t> bytes(4);
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(count >> (8 * k));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return base::base64_encode(bytes);
}
// The consistent form, where the count is the payload's own size. The overload above takes the
// count separately so that a test can make the two disagree.
std::string counted(std::string_view payload) {
  return counted(static_cast<std::uint32_t>(payload.size()), payload);
}
// The count need not match the payload: counted_text(2, 1) announces two bytes and holds one,
// counted_text(1, 2) leaves one byte uncounted.
std::string counted_text(std::uint32_t count, std::size_t payload) {
  return counted(count, std::string(payload, '{'));
}

// The mix-bus plug-in as the test plug-in plays it: the class id, counted state, its own
// controller with the state showing its parameters, and a program attribute.
std::string master_config(const std::string& instance_extra = "",
                          const std::string& sub_categories = "Fx|Mastering",
                          const std::string& uid = kMasterUid) {
  // instance_extra is pasted in behind the "process" entry, still inside "instance", so it must be
  // empty or begin with a comma. The gain of 2 lets a test tell plug-in output from input: 0.5 in
  // gives 1.0 out.
  return R"({"classes": [{"uid": ")" + uid + R"(", "name": "Nattle", "sub_categories": ")" +
         sub_categories +
         R"("}], "instance": {"controller": "single", "state_framing": "counted",
            "component_state": "{", "params_in_state": true, "units": "component",
            "process": {"gain": 2})" +
         instance_extra + "}}";
}

// Bundles made through this fixture stay pinned until the test ends, so their counters can still
// be read after a refused open has let go of the plug-in.
class MasterInsertTest : public TestPluginFixture {
 protected:
  // A "Nattle.vst3" bundle in a folder of its own.
  fs::path master_bundle(const std::string& config,
                         const std::optional<std::string>& product = "nattle") {
    // A numbered folder gives each bundle a module path of its own although they all share the
    // name "Nattle". Several bundles in one test are therefore separate modules with separate
    // counters.
    const fs::path folder = dir.path() / ("plugins" + std::to_string(bundles++));
    const auto bundle = test_plugin::make_bundle(folder, "Nattle", config);
    // Passing nullopt writes no product file. That is a different case from a wrong product: the
    // first is accepted, the second refused.
    if (product) test_plugin::write_product(bundle, *product);
    pins.push_back(std::make_unique<test_plugin::PinnedModule>(bundle.module));
    return bundle.bundle;
  }
  // Reads the counters of the bundle made last, so master_bundle() must have been called first;
  // back() on an empty vector is undefined.
  const Calls& calls() const { return pins.back()->calls(); }

  std::vector<std::unique_ptr<test_plugin::PinnedModule>> pins;
};

// No bundle is made in this test, so the error tells how far a text got: "not found" means it
// passed the checks, a state error means it was refused before the lookup.
TEST_F(MasterInsertTest, TheSavedTextIsJudgedBeforeTheBundleIsLookedFor) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string error;
  };
  // With a limit of 21852 characters, 21853 letters 'A' are not a multiple of 4 either, yet they
  // give the stream error, so the length limit comes before the decoding. "AAAAAA==" decodes to
  // four zero bytes, a count of 0 with no payload; this is refused although count and payload
  // agree.
  const Case cases[] = {
      {"no text", std::nullopt, kNotFound},
      {"longest text", counted_text(16384, 16384), kNotFound},
      {"one character more", std::string(kMaxMasterStateText + 1, 'A'), kInvalidStream},
      {"one payload byte", "AQAAAHs=", kNotFound},
      {"nothing counted", "AAAAAA==", kInvalidStream},
      {"count beyond the bytes", counted_text(2, 1), kInvalidStream},
      {"count short of the bytes", counted_text(1, 2), kInvalidStream},
      {"payload too long", counted_text(16385, 16385), kInvalidStream},
      {"not base64", "AQAAAHs", "state encoding error: invalid length 7 (not a multiple of 4)"},
  };
  // Both sizes give the same text length: 4 + 16384 and 4 + 16385 bytes each take 5463 groups of
  // three, so 21852 characters. The limit on the text can't tell them apart, and the longer
  // payload has to be caught after decoding.
  EXPECT_EQ(counted_text(16384, 16384).size(), kMaxMasterStateText);
  EXPECT_EQ(counted_text(16385, 16385).size(), kMaxMasterStateText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each text is tried with no path at all and with a path where nothing exists, and both must
    // end in the same error.
    for (const auto& bundle :
         {std::optional<fs::path>(), std::optional<fs::path>(dir.path() / "Nattle.vst3")})
      EXPECT_EQ(error_of(open_master_insert_at(bundle, "Tamblin", kPlayback, c.text)), c.error);
  }
}

TEST(MasterInsertClass, AnEffectWithTheMixBusIdFromItsOwnProduct) {
  struct Case {
    const char* sub_categories;
    const char* uid;
    std::optional<std::string> product;
    bool accepted;
  };
  // Differs from kMasterUid in the last digit alone, so comparing just the start of the id would
  // wrongly accept it.
  const char* other_uid = "6f12ea4ac514d248a0eed587b5cc73ec";
  // "Instrument" in first place is refused in either letter case, while "Fx|Instrument",
  // "Analyzer" and an empty string pass. The id is compared without regard to case. The product is
  // compared exactly, so "Nattle" and "nattle2" fail, but a descriptor with no product passes.
  const Case cases[] = {
      {"Fx|Mastering", kMasterUid, "nattle", true},
      {"Instrument|Synth", kMasterUid, "nattle", false},
      {"INSTRUMENT", kMasterUid, std::nullopt, false},
      {"Fx|Instrument", kMasterUid, "nattle", true},
      {"Analyzer", kMasterUid, "nattle", true},
      {"", "6F12EA4AC514D248A0EED587B5CC73EB", "nattle", true},
      {"Fx", other_uid, "nattle", false},
      {"Fx", "{7C31B0D9-2E68-4F1A-9B53-61D0E4A8C227}", "nattle", false},
      {"Fx", kMasterUid, "nattle2", false},
      {"Fx", kMasterUid, "Nattle", false},
      {"Fx", kMasterUid, std::nullopt, true},
  };
  EXPECT_EQ(master_class_uid(), kMasterUid);
  for (const Case& c : cases) {
    PluginDescriptor d;
    d.uid = c.uid;
    d.sub_categories = c.sub_categories;
    d.orvath_product_id = c.product;
    EXPECT_EQ(is_master_insert_class(d), c.accepted)
        << c.sub_categories << " " << c.uid << " " << c.product.value_or("(none)");
  }
}

TEST_F(MasterInsertTest, OnlyTheMixBusClassOfTheBundleOpens) {
  // The wanted class stands second and is called "Nattle FX", so neither its position nor the
  // plain name "Nattle" can be what selects it; the id does.
  const std::string two_classes =
      R"({"classes": [{"uid": "6f12ea4ac514d248a0eed587b5cc73ec", "name": "Other"},
                      {"uid": ")" +
      std::string(kMasterUid) + R"(", "name": "Nattle FX", "sub_categories": "Fx"}]})";
  auto opened = open_master_insert_at(master_bundle(two_classes), "Tamblin", kPlayback, {});
  ASSERT_TRUE(opened) << error_of(opened);
  EXPECT_EQ(opened->plugin->descriptor().name, "Nattle FX");

  // Both bundles carry the right class id and fail in one other respect, the sub-category or the
  // product. The caller sees the same error as for a class that isn't there.
  for (const auto& [config, product] :
       {std::pair{master_config("", "Instrument|Synth"), std::optional<std::string>("nattle")},
        std::pair{master_config(), std::optional<std::string>("nattle2")}}) {
    EXPECT_EQ(
        error_of(open_master_insert_at(master_bundle(config, product), "Tamblin", kPlayback, {})),
        "VST3 class Nattle was not found in module");
    EXPECT_EQ(calls().components_alive.load(), 0);
  }
  EXPECT_TRUE(open_master_insert_at(master_bundle(master_config(), std::nullopt), "Tamblin",
                                    kPlayback, {}));
}

TEST_F(MasterInsertTest, LatencyBeyondTheMasterRangeIsRefused) {
  // The limit itself is still accepted; one more is the first value refused.
  for (const std::uint32_t latency : {0u, kMaxMasterLatency, kMaxMasterLatency + 1}) {
    SCOPED_TRACE(latency);
    auto opened = open_master_insert_at(
        master_bundle(master_config(R"(, "latency": )" + std::to_string(latency))), "Tamblin",
        kPlayback, {});
    if (latency > kMaxMasterLatency) {
      EXPECT_EQ(error_of(opened), "invalid audio configuration: master latency out of range");
      // The plug-in reports its latency through an instance, so this refusal comes after a
      // component was created, and that component must be released again.
      EXPECT_EQ(calls().components_alive.load(), 0);
    } else {
      ASSERT_TRUE(opened) << error_of(opened);
      EXPECT_EQ(opened->latency, latency);
    }
  }
}

TEST_F(MasterInsertTest, TheSavedStateIsRestoredStrictly) {
  auto opened =
      open_master_insert_at(master_bundle(master_config()), "Tamblin", kPlayback, "AQAAAHs=");
  ASSERT_TRUE(opened) << error_of(opened);
  // The plug-in is handed all five bytes, the count included, and not just the payload. Both
  // strings are built with an explicit length because a C string would end at the first zero byte.
  EXPECT_EQ(std::string(calls().last_set_state, calls().last_set_state_size),
            std::string("\x01\x00\x00\x00\x7B", 5));
  for (const char* answer : {"not_implemented", "false"}) {
    const auto bundle =
        master_bundle(master_config(std::string(R"(, "component_set_state": ")") + answer + "\""));
    // A refused state leaves the insert at its defaults, says why, and keeps the saved
    // text for the session to write back.
    auto refused = open_master_insert_at(bundle, "Tamblin", kPlayback, "AQAAAHs=");
    ASSERT_TRUE(refused) << error_of(refused) << answer;
    ASSERT_TRUE(refused->plugin->state_notice()) << answer;
    // Matching with rfind at position 0 tests for a prefix. The status that follows is left out of
    // the comparison, so one check serves both answers.
    EXPECT_EQ(to_string(*refused->plugin->state_notice())
                  .rfind("VST3 ABI call `IComponent::setState` failed with status", 0),
              0u)
        << answer;
    EXPECT_EQ(refused->plugin->capture_state().value().component, "AQAAAHs=") << answer;
    // The opened insert is moved from here, so the checks on its plug-in have to come first. The
    // saved text must survive the move into the slot as well.
    auto slot = load_master_insert_slot(std::move(*refused), 48000);
    ASSERT_TRUE(slot) << error_of(slot);
    EXPECT_EQ(slot->state_text(), "AQAAAHs=") << answer;
  }
}

TEST(ActivePreset, AnOptionalSignAndDigitsWithinTheProgramRange) {
  using Kind = ActivePreset::Kind;
  struct Case {
    const char* text;
    ActivePreset preset;
  };
  // 8191 is the highest index, so 8192 is the first one outside. "-1" has a meaning of its own,
  // while "-2" ends in the same default value as text that is no number. Spaces are not skipped
  // and trailing letters not ignored. The last two texts exceed 32-bit and 64-bit integers and
  // must not wrap round into the range.
  const Case cases[] = {
      {"12", {Kind::Program, 12}},
      {"+7", {Kind::Program, 7}},
      {"0", {Kind::Program, 0}},
      {"8191", {Kind::Program, 8191}},
      {"-1", {Kind::NoneSelected, 0}},
      {"8192", {}},
      {"-2", {}},
      {"", {}},
      {"+", {}},
      {"1 2", {}},
      {" 12", {}},
      {"12a", {}},
      {"2147483648", {}},
      {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_active_preset(c.text), c.preset) << c.text;
}

TEST_F(MasterInsertTest, TheSlotKeepsStateTextBypassAndActivePreset) {
  // Parameter 38 at 1.0 is what makes this slot start bypassed; slots loaded without it, as in the
  // preset test further down, start with bypass off.
  const std::string instance =
      R"(, "active_preset": "12", "parameters": [{"id": 38, "value": 1.0}], "latency": 64)";
  auto opened = open_master_insert_at(master_bundle(master_config(instance)), "Tamblin", kPlayback,
                                      "AQAAAHs=");
  ASSERT_TRUE(opened) << error_of(opened);
  auto loaded = load_master_insert_slot(std::move(*opened), 48000);
  ASSERT_TRUE(loaded) << error_of(loaded);
  MasterInsertSlot& slot = *loaded;
  EXPECT_TRUE(slot.bypass());
  EXPECT_EQ(slot.active_preset(), 12u);
  EXPECT_EQ(slot.latency(), 64u);
  EXPECT_EQ(slot.sample_rate(), 48000u);
  EXPECT_EQ(slot.plan().host_name, "Tamblin");
  EXPECT_EQ(slot.plan().descriptor.uid, kMasterUid);
  EXPECT_EQ(slot.plan().max_block, kMasterChunkFrames);
  EXPECT_EQ(slot.plugin().descriptor().uid, kMasterUid);
  const std::string initial = slot.state_text();
  // The count covers 13 bytes, "{" and then "#38=1.000000", so the slot's text is already
  // different from the "AQAAAHs=" it was opened with.
  EXPECT_EQ(initial, counted("{#38=1.000000"));  // the restored state and the parameter

  // Nothing changed: the generation is taken, the text stays.
  EXPECT_EQ(slot.refresh(slot.current_parameter_generation() + 5), false);
  EXPECT_EQ(slot.parameter_generation(), slot.current_parameter_generation() + 5);

  // Bypass is part of the saved state: switching it off changes the text, and switching it on
  // again must bring back the first text character for character.
  ASSERT_TRUE(slot.set_bypass(false));
  EXPECT_FALSE(slot.bypass());
  EXPECT_NE(slot.state_text(), initial);
  EXPECT_EQ(slot.plugin().descriptor().uid, kMasterUid);
  ASSERT_TRUE(slot.set_bypass(true));
  EXPECT_TRUE(slot.bypass());
  EXPECT_EQ(slot.state_text(), initial);

  // The processor shares the slot's instance and latency.
  auto processor = slot.processor();
  EXPECT_EQ(processor->latency(), 64u);
}

TEST_F(MasterInsertTest, TheEditorOpensOnceAndClosesThroughTheSlot) {
  auto opened =
      open_master_insert_at(master_bundle(master_config(R"(, "view": {"kind": "surface"})")),
                            "Tamblin", kPlayback, "AQAAAHs=");
  ASSERT_TRUE(opened) << error_of(opened);
  auto loaded = load_master_insert_slot(std::move(*opened), 48000);
  ASSERT_TRUE(loaded) << error_of(loaded);
  MasterInsertSlot& slot = *loaded;
  ASSERT_TRUE(open_master_editor(slot, 1.0f, [] {}));
  // This second owner keeps the editor object alive after close_editor(), so it can still be asked
  // whether it is open. It also keeps the address in use, which makes the later comparison with a
  // new editor meaningful.
  const std::shared_ptr<EmbeddedEditor> first = slot.editor();
  ASSERT_TRUE(first && first->is_open());
  // Still open: nothing new is attached.
  ASSERT_TRUE(open_master_editor(slot, 2.0f, [] {}));
  // The second call asked for 2.0f instead of 1.0f; while an editor is open that makes no
  // difference, and the call still reports success.
  EXPECT_EQ(slot.editor(), first);
  EXPECT_EQ(calls().view_attached.load(), 1);

  // Closing removes the view and clears the slot's pointer, so the next open builds a new editor
  // and attaches a second time.
  slot.close_editor();
  EXPECT_EQ(slot.editor(), nullptr);
  EXPECT_FALSE(first->is_open());
  EXPECT_EQ(calls().view_removed.load(), 1);
  ASSERT_TRUE(open_master_editor(slot, 1.0f, [] {}));
  EXPECT_NE(slot.editor(), first);
  EXPECT_EQ(calls().view_attached.load(), 2);
}

TEST_F(MasterInsertTest, ActivePresetsOtherThanAnIndexLeaveTheSlotWithout) {
  // Three ways to have no preset: the plug-in says none is selected, the index is one past the
  // range, or the attribute is missing. None of them may make the loading fail.
  for (const char* instance : {R"(, "active_preset": "-1")", R"(, "active_preset": "8192")", ""}) {
    auto opened =
        open_master_insert_at(master_bundle(master_config(instance)), "Tamblin", kPlayback, {});
    ASSERT_TRUE(opened) << error_of(opened);
    auto slot = load_master_insert_slot(std::move(*opened), 48000);
    ASSERT_TRUE(slot) << error_of(slot);
    EXPECT_EQ(slot->active_preset(), std::nullopt) << instance;
    EXPECT_FALSE(slot->bypass());
  }
}

TEST_F(MasterInsertTest, TheMasterBusPlaysWhileTheSlotIsChanged) {
  auto opened = open_master_insert_at(master_bundle(master_config(R"(, "latency": 64)")), "Tamblin",
                                      kPlayback, "AQAAAHs=");
  ASSERT_TRUE(opened) << error_of(opened);
  auto slot = load_master_insert_slot(std::move(*opened), 48000);
  ASSERT_TRUE(slot) << error_of(slot);
  auto processor = slot->processor();
  // Both values cross threads. The audio thread counts unexpected samples in bad, and the test
  // thread reads the total after join().
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread audio([&] {
    std::vector<float> left(512), right(512);
    for (int block = 0; block < 1000; ++block) {
      // The processor works in place, so the buffers are refilled before each block. Otherwise an
      // output of 1.0 would be the next input, come out as 2.0 and be counted as bad.
      std::fill(left.begin(), left.end(), 0.5f);
      std::fill(right.begin(), right.end(), 0.5f);
      processor->process(left, right, {});
      // Plug-in output, delayed input or the delay line's silence; nothing else.
      for (float v : left)
        if (v != 1.0f && v != 0.5f && v != 0.0f) bad.fetch_add(1);
      // Block 0 counts too, so the run has ten resets, which compete with the bypass changes and
      // refreshes on the other thread.
      if (block % 100 == 0) processor->reset();
    }
    done.store(true);
  });
  // Keeps changing the slot for as long as the audio runs. The checks inside are EXPECT and not
  // ASSERT: leaving the test while the thread is still joinable would end the program through
  // std::terminate.
  for (int i = 0; !done.load(); ++i) {
    EXPECT_TRUE(slot->set_bypass(i % 2 == 0));
    EXPECT_TRUE(slot->refresh(slot->current_parameter_generation()));
  }
  audio.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------------------
// The processor, on an instance whose processing doubles the signal (and adds no delay
// of its own, so its output shows where it was used).

class MasterProcessorTest : public TestPluginFixture {
 protected:
  // The instance goes into a SharedPlugin so that a test can bypass it, hold it or change its mix
  // while the processor uses the same one. shared is optional because there is nothing to fill it
  // with until the plug-in is open.
  void SetUp() override {
    plugin = load(R"({"process": {"gain": 2}})");
    auto made = open(plugin, {}, kPlayback);
    ASSERT_TRUE(made) << error_of(made);
    shared.emplace(std::move(*made));
  }
  // Runs frames [start, start + n) of the ramp x[i] = i + 1 through the processor.
  std::vector<float> run(MasterInsertProcessor& p, std::size_t start, std::size_t n) {
    std::vector<float> left(n), right(n);
    // Each sample names its own frame and none is 0, so a wrong delay or unexpected silence shows
    // in the value. The right channel is the left with its sign changed, which would reveal
    // swapped channels.
    std::iota(left.begin(), left.end(), static_cast<float>(start + 1));
    for (std::size_t i = 0; i < n; ++i) right[i] = -left[i];
    p.process(left, right, {});
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(right[i], -left[i]) << i;
    return left;
  }
  // The input expected at absolute frame i. With a latency of 100, frames 0 to 99 give 0, frame
  // 100 gives 1 and frame 512 gives 413.
  static float delayed(std::size_t i, std::size_t latency) {
    return i < latency ? 0.0f : static_cast<float>(i - latency + 1);
  }
  static float processed(std::size_t i) { return 2.0f * static_cast<float>(i + 1); }

  // Members are destroyed in reverse order, so the instance held by shared goes before the plug-in
  // it was opened from.
  Plugin plugin;
  std::optional<SharedPlugin> shared;
};

TEST_F(MasterProcessorTest, GapsAndThePreRollAfterThemPlayTheDelayedInput) {
  MasterInsertProcessor p(*shared, 100);
  EXPECT_EQ(p.latency(), 100u);
  // Processed from the start: the plug-in's output at once.
  auto out = run(p, 0, 512);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], processed(i)) << i;
  // Skipped, then busy: the input 100 frames late.
  shared->set_bypass(true);
  // The first sample is 413, the input of frame 412 in the block before. The delay line must
  // therefore be fed even while the plug-in's output is the one being used.
  out = run(p, 512, 512);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], delayed(512 + i, 100)) << i;
  shared->set_bypass(false);
  {
    std::atomic<bool> held{false}, release{false};
    // The copied handle refers to the same instance, and the callback keeps that instance taken
    // until release is set.
    std::thread holder([&, handle = *shared]() mutable {
      (void)handle.with_instance([&](HostedPlugin&) {
        held.store(true);
        while (!release.load()) std::this_thread::yield();
      });
    });
    while (!held.load()) std::this_thread::yield();
    // The instance is released further down on this same thread, so a processor that waited for it
    // would hang here. It has to fall back to the delay line instead.
    out = run(p, 1024, 512);
    release.store(true);
    holder.join();
  }
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], delayed(1024 + i, 100)) << i;
  // Processing again: its first 100 frames are still the delayed input.
  out = run(p, 1536, 512);
  // Frames 1536 to 1635 give 1437 to 1536 from the delay line; frame 1636 is the first processed
  // one, with 3274. A plug-in with 100 frames of latency needs that long after a gap before its
  // output belongs to the new input.
  for (std::size_t i = 0; i < 512; ++i)
    ASSERT_EQ(out[i], i < 100 ? delayed(1536 + i, 100) : processed(1536 + i)) << i;
}

TEST_F(MasterProcessorTest, WithoutLatencyTheOutputIsThePluginsOrTheInput) {
  MasterInsertProcessor p(*shared, 0);
  auto out = run(p, 0, 256);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(out[i], processed(i));
  // With the mix fully dry and no latency the input passes straight through: frame 256 gives 257.
  shared->set_wet(0.0f);
  out = run(p, 256, 256);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(out[i], delayed(256 + i, 0));
}

TEST_F(MasterProcessorTest, LongBlocksRunInChunksOfTheScratch) {
  MasterInsertProcessor p(*shared, 100);
  // Calls made so far are counted out, and the same number is the index of the next call's record.
  const std::size_t calls = plugin.calls().process_calls.load();
  (void)run(p, 0, 5000);
  // 5000 frames become a full chunk of 4096 and a rest of 904. run() has also checked that the
  // right channel mirrors the left across the join.
  ASSERT_EQ(plugin.calls().process_calls.load(), calls + 2);
  EXPECT_EQ(plugin.calls().process_record(calls).frames, 4096);
  EXPECT_EQ(plugin.calls().process_record(calls + 1).frames, 904);
  // An empty block must return without calling the plug-in.
  std::vector<float> none;
  p.process(none, none, {});
  EXPECT_EQ(plugin.calls().process_calls.load(), calls + 2);
}

TEST_F(MasterProcessorTest, ResetAfterAGapUsesThePluginOutputAtOnce) {
  MasterInsertProcessor p(*shared, 100);
  shared->set_bypass(true);
  (void)run(p, 0, 512);
  shared->set_bypass(false);
  // reset() switches the plug-in's processing off and on again, seen here as one more switch-off.
  // That clears the gap, so no pre-roll is owed.
  const int restarts = plugin.calls().set_processing_off.load();
  p.reset();
  EXPECT_EQ(plugin.calls().set_processing_off.load(), restarts + 1);
  // Frame 512 gives 1026 at once; without the reset its first 100 frames would be delayed input,
  // as in the gap test above.
  auto out = run(p, 512, 512);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], processed(512 + i)) << i;
  // And after a gap that follows, the ring holds only what came since the reset.
  shared->set_bypass(true);
  // Frame 1024 gives 925, the input of frame 924, which was fed after the reset at frame 512.
  out = run(p, 1024, 512);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(out[i], delayed(1024 + i, 100)) << i;
}

TEST_F(MasterProcessorTest, ProcessingAllocatesNothing) {
  plugin = load(R"({"process": {"gain": 2, "record": false}})");
  auto made = open(plugin, {}, kPlayback);
  ASSERT_TRUE(made);
  MasterInsertProcessor p(SharedPlugin(std::move(*made)), 1000);
  std::vector<float> left(5000, 0.25f), right(5000, -0.25f);
  // Created after the buffers and the processor, so that their own memory isn't counted, while
  // process() and reset() are.
  testing_support::AllocationCounter counter;
  for (int block = 0; block < 50; ++block) {
    // Short blocks alternate with ones above the 4096-frame chunk, so both the single call and the
    // split are measured.
    p.process(std::span(left).first(block % 2 == 0 ? 512 : 5000), right, {});
    if (block == 25) p.reset();
  }
  // Stops the counting before the checks, which may allocate themselves.
  counter.pause();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(counter.frees(), 0u);
}

// The one test that uses the "plugins" folder beside this test program: the place the
// standalone program looks in.
TEST_F(MasterInsertTest, TheProgramLooksBesideItself) {
  const auto folder = base::running_executable_folder();
  ASSERT_TRUE(folder);
  const fs::path plugins = *folder / "plugins";
  // Clears what an interrupted run may have left, or the two lookups below would find a bundle.
  // remove_all() accepts a path that doesn't exist.
  fs::remove_all(plugins / "Nattle.vst3");
  EXPECT_EQ(error_of(open_master_insert("Tamblin", kPlayback, std::nullopt)), kNotFound);
  // This call opens and loads in one step, and the failed lookup must come through it unchanged.
  EXPECT_EQ(error_of(MasterInsertSlot::load(48000, std::nullopt)), kNotFound);

  const auto bundle =
      test_plugin::make_bundle(plugins, "Nattle", master_config(R"(, "latency": 32)"));
  test_plugin::write_product(bundle, "nattle");
  {
    // The rate differs from kPlayback, so the two rates checked below must come from this
    // argument.
    auto slot = MasterInsertSlot::load(44100, "AQAAAHs=");
    ASSERT_TRUE(slot) << error_of(slot);
    EXPECT_EQ(slot->state_text(), "AQAAAHs=");  // "{" without parameters set
    EXPECT_EQ(slot->sample_rate(), 44100u);
    EXPECT_EQ(slot->plan().sample_rate, 44100.0);
    auto processor = slot->processor();
    std::vector<float> left(512, 0.5f), right(512, 0.5f);
    processor->process(left, right, {});
    // Processed from the first block: the plug-in's own output (this one adds no delay).
    EXPECT_EQ(left, std::vector<float>(512, 1.0f));
  }
  // The slot and processor have gone out of scope by now, so the bundle is no longer in use. A
  // failed ASSERT skips this line, and the removal at the start of the next run makes up for it.
  fs::remove_all(plugins / "Nattle.vst3");
}

}  // namespace
}  // namespace vst3host
