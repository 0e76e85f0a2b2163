// Host synchronisation against the real shared program cell and a recording edit sink:
// gestures of a blend drag, discrete edits, restart, nothing for an equal program, and
// the merge of a lost publication race.

#include "nattle/views/host_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "nattle/realtime/shared_mix_state.h"

namespace nattle::views {
namespace {

// Every edit as text: "b39", "p39=0.5", "e39", "restart".
struct RecordingSink final : HostEditSink {
  std::vector<std::string> edits;
  void begin_edit(std::uint32_t id) override { edits.push_back("b" + std::to_string(id)); }
  void perform_edit(std::uint32_t id, float) override { edits.push_back("p" + std::to_string(id)); }
  void end_edit(std::uint32_t id) override { edits.push_back("e" + std::to_string(id)); }
  void restart() override { edits.push_back("restart"); }
  void program_chosen(std::uint8_t program) override {
    edits.push_back("program" + std::to_string(program));
  }
  std::vector<std::string> take() { return std::exchange(edits, {}); }
};

struct Editor {
  SharedMixState shared;
  RecordingSink sink;
  HostSync sync{shared.mailbox(), nullptr, sink, initial_program()};
  Program program = initial_program();

  Editor() { program = sync.take_published()->program; }
  std::vector<std::string> frame(bool pending = false) {
    sync.sync({program, pending});
    return sink.take();
  }
};

using Edits = std::vector<std::string>;

TEST(NattleHostSync, BlendDragIsOneGesture) {
  Editor e;
  e.program.morph = 0.2f;
  EXPECT_EQ(e.frame(true), (Edits{"b39", "p39"}));
  e.program.morph = 0.4f;
  EXPECT_EQ(e.frame(true), (Edits{"p39"}));
  EXPECT_EQ(e.frame(true), Edits{});
  EXPECT_EQ(e.frame(false), (Edits{"e39"}));
  EXPECT_EQ(e.shared.mailbox().read_blocking().program.morph, 0.4f);
}

// A new sound tells the host every one of the 40 values (not only those that changed),
// and once the gestures are over names the factory sound to the host's preset box.
TEST(NattleHostSync, AFactorySoundChosenTellsEveryValueThenNamesIt) {
  Editor e;
  e.program.apply_to_selected(*Scene::from_factory(5));
  Edits want{"b39", "p39"};
  Edits ends;
  for (unsigned id = 0; id < fx::mixbus::kPatchParams; ++id) {
    want.push_back("b" + std::to_string(id));
    want.push_back("p" + std::to_string(id));
    ends.push_back("e" + std::to_string(id));
  }
  ends.push_back("e39");
  want.insert(want.end(), ends.begin(), ends.end());
  want.push_back("program5");
  EXPECT_EQ(e.frame(), want);
}

// A host whose copy of the values went stale (its own preset box loaded a sound it
// never read back) holds the sound that plays after any sequence of picks here.
TEST(NattleHostSync, PicksMendAHostCopyThatWentStale) {
  struct HostCopy final : HostEditSink {
    std::array<float, kHostParameterCount> values{};
    std::vector<std::uint8_t> named;
    void begin_edit(std::uint32_t) override {}
    void perform_edit(std::uint32_t id, float v) override { values.at(id) = v; }
    void end_edit(std::uint32_t) override {}
    void restart() override {}
    void program_chosen(std::uint8_t program) override { named.push_back(program); }
  };
  SharedMixState shared;
  HostCopy host;
  const Program start = initial_program();
  for (unsigned id = 0; id < kHostParameterCount; ++id)
    host.values[id] = start.normalized_value(id);
  Program program = start;
  program.apply_to_selected(*Scene::from_factory(0));
  ASSERT_TRUE(shared.mailbox().publish(program));  // the host's box: Silk Radio
  HostSync sync(shared.mailbox(), nullptr, host, start);
  program = sync.take_published()->program;
  for (const std::uint8_t pick : {1, 0, 20, 0}) {
    SCOPED_TRACE(int(pick));
    program.apply_to_selected(*Scene::from_factory(pick));
    sync.sync({program});
    for (unsigned id = 0; id < kHostParameterCount; ++id)
      EXPECT_EQ(host.values[id], program.normalized_value(id)) << id;
    ASSERT_FALSE(host.named.empty());
    EXPECT_EQ(host.named.back(), pick);
  }
}

// Edits that are not a new sound say only what changed and name nothing: a drag, even
// one that moves two values at once, and a sound that came from no factory preset.
TEST(NattleHostSync, EditsThatAreNoNewSoundTellOnlyTheirChanges) {
  Editor e;
  e.program.apply_to_selected(*Scene::from_factory(5));
  e.frame();
  Scene& a = e.program.scenes[0];
  a.patch.set_param(fx::mixbus::kThreshold, a.patch.param(fx::mixbus::kThreshold) - 3.0f);
  a.patch.set_param(fx::mixbus::kRatio, a.patch.param(fx::mixbus::kRatio) + 1.0f);
  EXPECT_EQ(e.frame(true), (Edits{"b13", "p13", "b14", "p14"}));
  EXPECT_EQ(e.frame(false), (Edits{"e13", "e14"}));
  Scene own = Scene::default_scene();
  own.patch.set_param(fx::mixbus::kDrive, 12.0f);
  e.program.apply_to_selected(own);
  const Edits all = e.frame();
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& s) { return s[0] == 'p'; }),
            int(kHostParameterCount));
  EXPECT_EQ(std::count(all.begin(), all.end(), "program5"), 0) << "no factory sound to name";
}

TEST(NattleHostSync, UnheardSceneChangeSendsOneRestart) {
  Editor e;  // morph 0: A is heard
  e.program.scenes[1] = *Scene::from_factory(9);
  EXPECT_EQ(e.frame(), (Edits{"restart"}));
  EXPECT_EQ(e.frame(), Edits{});  // equal program: nothing
}

TEST(NattleHostSync, LostRaceKeepsBothChanges) {
  Editor e;
  const unsigned host_id = 3;
  const unsigned user_id = 5;
  const float host_value = e.program.heard_patch().param(host_id) + 0.5f;
  ASSERT_TRUE(e.shared.mailbox().set_plain_value(host_id, host_value));
  const float host_stored =
      e.shared.mailbox().read_blocking().program.scenes[0].patch.param(host_id);
  e.program.scenes[0].patch.set_param(user_id, e.program.scenes[0].patch.param(user_id) + 1.0f);
  const float user_stored = e.program.scenes[0].patch.param(user_id);
  e.frame();
  EXPECT_EQ(e.sync.last_generation(), HostSync::kNoGeneration);
  const std::optional<HostSync::Published> merged = e.sync.take_published();
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->after_lost_race);
  EXPECT_EQ(merged->program.scenes[0].patch.param(host_id), host_stored);
  EXPECT_EQ(merged->program.scenes[0].patch.param(user_id), user_stored);
  EXPECT_FALSE(e.sync.take_published());  // nothing new since
}

TEST(NattleHostSync, PublishesTheListeningWordAndTheAudition) {
  SharedMixState shared;
  std::optional<EditorLink> link = shared.attach_editor();
  ASSERT_TRUE(link);
  RecordingSink sink;
  HostSync sync(shared.mailbox(), &*link, sink, initial_program());
  SyncFrame frame{initial_program()};
  frame.match_level = true;
  frame.listen_mode = 2;
  frame.audition = fx::mixbus::factory_patches()[4];
  sync.sync(frame);
  EXPECT_EQ(shared.monitor_word(), 1u | (2u << 1));
  EXPECT_EQ(shared.read_preview().patch, frame.audition);
  frame.audition.reset();
  sync.sync(frame);
  EXPECT_FALSE(shared.read_preview().patch);
}

TEST(NattleHostSync, MergeFallsBackToTheEditorsProgram) {
  Program last = initial_program();
  Program host = last;
  host.scenes[0].patch.set_param(3, host.scenes[0].patch.param(3) + 0.5f);
  Program edited = last;
  edited.morph = 0.5f;
  // Only the morph changed here: the host's scenes with the editor's morph.
  Program merged = merge_lost_race(last, edited, host);
  EXPECT_EQ(merged.scenes, host.scenes);
  EXPECT_EQ(merged.morph, 0.5f);
  // The morph and a scene changed: the editor's program wins.
  edited.scenes[0].patch.set_param(5, edited.scenes[0].patch.param(5) + 1.0f);
  EXPECT_EQ(merge_lost_race(last, edited, host), edited);
}

}  // namespace
}  // namespace nattle::views
