// Host synchronisation against the real shared program cell and a recording edit sink:
// gestures of a blend drag, discrete edits, restart, nothing for an equal program, and
// the merge of a lost publication race.

#include "nattle/views/host_sync.h"

#include <gtest/gtest.h>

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

TEST(NattleHostSync, FactoryPresetIntoTheHeardSceneReportsEachChange) {
  Editor e;
  const Patch before = e.program.heard_patch();
  e.program.scenes[0] = *Scene::from_factory(5);
  Edits want;
  Edits ends;
  const Patch after = e.program.heard_patch();
  for (unsigned id = 0; id < fx::mixbus::kPatchParams; ++id) {
    if (before.param(id) == after.param(id)) continue;
    want.push_back("b" + std::to_string(id));
    want.push_back("p" + std::to_string(id));
    ends.push_back("e" + std::to_string(id));
  }
  ASSERT_FALSE(ends.empty());
  want.insert(want.end(), ends.begin(), ends.end());
  EXPECT_EQ(e.frame(), want);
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
