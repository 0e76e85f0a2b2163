// Handing a stem to a running companion: the exact bytes its setState reads, what a
// running instance does with a saved state (edits, stale preparations, refusals), and
// the slot that hands each stem over once.

#include "vst3host/stem_handoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "com/component_handler.h"
#include "test_plugin_fixture.h"

namespace vst3host {
namespace {

// Builds stem import records, hands them to a test companion through a shared handle, and compares
// what the plug-in received with bytes assembled by hand. The companion's JSON settings choose how
// it answers, for example by refusing the state or by reporting edits while it is applied. Later
// tests go below the hand-off, to deliver_state and apply_saved_state, to pin down which states a
// running instance accepts and what must be prepared again. The last one drives the slot, which
// remembers the delivered path and the last error.
std::string le32(std::uint32_t n) {
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(n >> (8 * k));
  return out;
}

std::string bytes_of(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

class StemHandOffTest : public TestPluginFixture {
 protected:
  // A companion that reads counted component states and recognises stem imports.
  SharedPlugin companion(Plugin& p, const std::string& extra = "") {
    // The extra text is spliced in before the closing brace, so it has to start with a comma when
    // it is not empty.
    p = load(R"({"state_framing": "counted")" + extra + "}");
    auto made = open(p);
    EXPECT_TRUE(made) << error_of(made);
    return SharedPlugin(std::move(*made));
  }
  std::string last_set_state(const Plugin& p) const {
    // The size is passed explicitly because the state contains zero bytes, such as the upper bytes
    // of its lengths, and a plain C string would end at the first one.
    return std::string(p.calls().last_set_state, p.calls().last_set_state_size.load());
  }
  std::filesystem::path stem_file(const std::string& name) {
    const auto path = dir.path() / name;
    // Four bytes are enough, as the tests need an existing file and not playable audio. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path) << "RIFF";
    return path;
  }
};

TEST_F(StemHandOffTest, TheCompanionReadsACountedStemImport) {
  Plugin p;
  SharedPlugin shared = companion(p);
  auto handed =
      hand_stem_to_companion(shared, stem_import_record("C:\\stems\\vocals.wav", 120.0f, "vocals"));
  ASSERT_TRUE(handed) << handed.error();

  // In the raw literal the doubled backslashes are the JSON escapes of single ones in the path.
  // The middle dot is two bytes in UTF-8 and counts as two in the length.
  const std::string json =
      R"({"audio_path":"C:\\stems\\vocals.wav","tempo_bpm":120.0,"title":"Tamblin )"
      "\xC2\xB7"
      R"( vocals"})";
  const auto n = static_cast<std::uint32_t>(json.size());
  // The outer length covers the tag (4), the two bytes after it, the inner length (4) and the
  // JSON, hence 10 + n. Here n is 84, so the stream says 94 and is 98 bytes long. The two-byte
  // string needs its explicit size because its second byte is zero.
  const std::string expected = le32(10 + n) + "HSIM" + std::string("\x01\x00", 2) + le32(n) + json;
  EXPECT_EQ(last_set_state(p), expected);
  // The controller is given the same bytes and leaves them alone.
  EXPECT_EQ(std::string(p.calls().last_component_state, p.calls().last_component_state_size),
            expected);
  EXPECT_EQ(p.calls().stem_imports.load(), 1);
  // The path arrives with single backslashes again, so the escaping survives the round trip.
  EXPECT_STREQ(p.calls().last_stem_path, "C:\\stems\\vocals.wav");
}

TEST_F(StemHandOffTest, AnUnknownTempoIsWrittenAsNull) {
  struct Case {
    std::optional<float> tempo;
    const char* json;
  };
  // A tempo that is not a number is written like a missing one, since JSON has no such number.
  const Case cases[] = {
      {std::nullopt, R"({"audio_path":"/s/a.wav","tempo_bpm":null,"title":"Tamblin )"},
      {std::nanf(""), R"({"audio_path":"/s/a.wav","tempo_bpm":null,"title":"Tamblin )"},
      {98.5f, R"({"audio_path":"/s/a.wav","tempo_bpm":98.5,"title":"Tamblin )"},
  };
  for (const Case& c : cases) {
    auto stream = stem_handoff_stream(stem_import_record("/s/a.wav", c.tempo, "drums"));
    ASSERT_TRUE(stream);
    // Skips the 14 bytes before the JSON: outer length 4, tag 4, two bytes, inner length 4.
    EXPECT_EQ(bytes_of(*stream).substr(14), std::string(c.json) + "\xC2\xB7" + R"( drums"})");
  }
}

TEST_F(StemHandOffTest, FailuresCarryTheHostErrorAfterThePrefix) {
  struct Case {
    const char* name;
    std::string instance;
    std::size_t path_length;
    bool poison;
    const char* error;
  };
  // A companion that does not implement the import still counts as a success. In the last case the
  // path alone is as long as the payload limit, so the JSON around it goes over; that error comes
  // without the hand-off prefix.
  const Case cases[] = {
      {"not imported", R"(, "stem_import": "not_implemented")", 8, false, nullptr},
      {"refused", R"(, "component_set_state": "false")", 8, false,
       "Failed to hand stem audio to plugin: VST3 ABI call `IComponent::setState` failed with "
       "status 1"},
      {"poisoned", "", 8, true,
       "Failed to hand stem audio to plugin: state encoding error: plugin mutex poisoned"},
      {"over the payload limit", "", vst3::kMaxPluginStatePayload, false,
       "plugin state payload exceeds limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plugin p;
    SharedPlugin shared = companion(p, c.instance);
    if (c.poison)
      (void)shared.with_instance([](HostedPlugin&) { throw std::runtime_error("lost"); });
    const int calls = p.calls().component_set_state.load();
    auto handed = hand_stem_to_companion(
        shared, stem_import_record(std::string(c.path_length, 'p'), 120.0f, "bass"));
    EXPECT_EQ(handed ? std::string("(success)") : handed.error(), c.error ? c.error : "(success)");
    // The refused state does reach setState and is counted there. The poisoned and the oversized
    // case must fail before the plug-in is called.
    const bool reached = !c.poison && c.path_length == 8;
    EXPECT_EQ(p.calls().component_set_state.load(), calls + (reached ? 1 : 0));
  }
}

TEST_F(StemHandOffTest, OnlyEditsReportedWhileTheStateIsAppliedStayQueued) {
  Plugin p;
  SharedPlugin shared = companion(p, R"(, "set_state_edits": [{"id": 9, "value": 0.75}])");
  // The plug-in reports this edit from within setState, so it describes the new state and has to
  // survive, unlike the older ones queued below.
  ComponentHandler* handler = nullptr;
  // The pointer is used after the lock is released; the handle keeps the instance alive until the
  // test ends.
  ASSERT_TRUE(shared.with_instance([&](HostedPlugin& h) { handler = &h.handler(); }));
  for (vst3::abi::ParamID id : {1u, 2u, 3u}) handler->performEdit(id, 0.5);
  ASSERT_TRUE(shared.set_param(4, 0.5));  // the host's own, equally old
  ASSERT_TRUE(
      hand_stem_to_companion(shared, stem_import_record("/s/v.wav", std::nullopt, "vocals")));
  EXPECT_EQ(handler->queued_edit_count(), 1u);

  std::vector<float> left(64), right(64);
  const std::size_t calls = p.calls().process_calls.load();
  ASSERT_TRUE(shared.process_block(left, right, {}, {}, std::nullopt));
  const test_plugin::ProcessRecord& r = p.calls().process_record(calls);
  // A single queue shows that the host's edit of parameter 4 was dropped along with the plug-in's
  // edits of 1, 2 and 3.
  ASSERT_EQ(r.queue_count, 1);
  EXPECT_EQ(queue_of(r, 9), (std::vector<ReceivedPoint>{{0, 0.75}}));
}

TEST_F(StemHandOffTest, ARunningInstanceRefusesForeignAndUnappliableStates) {
  Plugin p;
  SharedPlugin shared = companion(p);
  // A counted state in its smallest useful form: the little-endian length 1, then one byte.
  const std::vector<std::uint8_t> block = {1, 0, 0, 0, 'x'};
  std::string other = p.descriptor.uid;
  // Changes the first digit to one that surely differs, so the identifier keeps its form but names
  // another class.
  other[0] = other[0] == '0' ? '1' : '0';
  const int calls = p.calls().component_set_state.load();
  EXPECT_EQ(error_of(shared.deliver_state(SavedPluginState::from_blocks(other, block, {}))),
            "VST3 state belongs to class " + other + ", expected " + p.descriptor.uid);
  // An empty record, and a controller block without a separate controller, have
  // nothing to apply.
  EXPECT_TRUE(shared.deliver_state(SavedPluginState{}));
  Plugin single;
  single = load(R"({"controller": "single"})");
  auto instance = open(single);
  ASSERT_TRUE(instance);
  // The block is passed as the controller's part. With no separate controller it is ignored, and
  // the call succeeds without touching the component.
  EXPECT_TRUE((*instance)->apply_saved_state(
      SavedPluginState::from_blocks(single.descriptor.uid, {}, block)));
  EXPECT_EQ(single.calls().component_set_state.load(), 0);
  EXPECT_EQ(p.calls().component_set_state.load(), calls);

  HostedPlugin::Options requested;
  // This state belongs to the right class, so the refusal below comes from the explicitly
  // requested layout alone.
  requested.layout = BusLayout::requested({{{0, std::nullopt}}, {{0, std::nullopt}}});
  auto explicit_layout = open(p, std::move(requested));
  ASSERT_TRUE(explicit_layout) << error_of(explicit_layout);
  EXPECT_EQ(
      error_of((*explicit_layout)
                   ->apply_saved_state(SavedPluginState::from_blocks(p.descriptor.uid, block, {}))),
      "restore state for this VST3 layout through a replacement instance");
  EXPECT_EQ(p.calls().component_set_state.load(), calls);
}

TEST_F(StemHandOffTest, AnAppliedStateMakesMappingAndEventBusesStale) {
  Plugin p = load(R"({"state_framing": "counted", "event_inputs": 1})");
  HostedPlugin::Options options;
  options.event_inputs = EventInputSelection{{0}};
  auto made = open(p, std::move(options));
  ASSERT_TRUE(made) << error_of(made);
  HostedPlugin& plugin = **made;
  const std::uint32_t mapping = plugin.handler().midi_mapping_generation();
  const std::vector<std::uint8_t> block = {1, 0, 0, 0, 'x'};
  ASSERT_TRUE(plugin.apply_saved_state(SavedPluginState::from_blocks(p.descriptor.uid, block, {})));
  // The generation moves on by one, which tells users of the old MIDI mapping that it is out of
  // date.
  EXPECT_EQ(plugin.handler().midi_mapping_generation(), mapping + 1);
  std::vector<float> left(64), right(64);
  EXPECT_EQ(error_of(plugin.bounce(left, right, std::nullopt)),
            "the VST3 event inputs need preparation");
  // Preparing with the unchanged rate and block size is enough to make the event inputs usable
  // again.
  ASSERT_TRUE(plugin.prepare(plugin.prepared_rate(), plugin.prepared_block()));
  EXPECT_TRUE(plugin.bounce(left, right, std::nullopt));
}

TEST_F(StemHandOffTest, ASlotHandsEachExistingStemOverOnce) {
  const auto vocals = stem_file("vocals.wav");
  const auto other = stem_file("other.wav");
  // A directory with a stem's name: the path exists but is not a file, so the slot must pass it
  // over.
  std::filesystem::create_directory(dir.path() / "folder.wav");

  Plugin p;
  // The answer "not_implemented" is no failure, so the slot still records these stems as
  // delivered.
  SharedPlugin shared = companion(p, R"(, "stem_import": "not_implemented")");
  StemHandOff slot;
  slot.update(shared, vocals, 120.0f, "vocals");
  // Repeating the same path does nothing, and the import count stays at 1.
  slot.update(shared, vocals, 120.0f, "vocals");
  EXPECT_EQ(p.calls().stem_imports.load(), 1);
  EXPECT_EQ(slot.delivered(), vocals);
  slot.update(shared, other, 120.0f, "other");
  EXPECT_EQ(p.calls().stem_imports.load(), 2);
  for (const auto& missing : {dir.path() / "folder.wav", dir.path() / "none.wav"}) {
    slot.update(shared, missing, 120.0f, "other");
    EXPECT_EQ(p.calls().stem_imports.load(), 2);
    // A path that cannot be handed over leaves the record of the last delivered stem in place.
    EXPECT_EQ(slot.delivered(), other);
  }

  Plugin refusing;
  SharedPlugin refused = companion(refusing, R"(, "component_set_state": "false")");
  StemHandOff failing;
  failing.update(refused, vocals, std::nullopt, "vocals");
  EXPECT_EQ(failing.error(),
            "Failed to hand stem audio to plugin: VST3 ABI call `IComponent::setState` failed "
            "with status 1");
  // A refused stem is not recorded as delivered, which is what lets a later update with the same
  // path try again.
  EXPECT_EQ(failing.delivered(), std::nullopt);
  failing.update(refused, dir.path() / "folder.wav", std::nullopt, "vocals");
  EXPECT_EQ(failing.error(), "");  // cleared at every update
  failing.update(refused, vocals, std::nullopt, "vocals");
  // Of the three updates the first and the last reach setState; the directory in between does not.
  EXPECT_EQ(refusing.calls().component_set_state.load(), 2);  // tried again
}

}  // namespace
}  // namespace vst3host
