// The editor's gesture queue: each product's limit and overflow rule, and delivery
// in order to whatever handler the host has set at the time.

#include "vst3/abi/host_edit_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vst3/abi/com_object.h"
#include "vst3/abi/unit_info.h"

namespace vst3::abi {
namespace {

using Kind = HostEdit::Kind;

// Notes each host call as the HostEdit that would cause it, so a test can compare what arrived
// directly with what was queued.
class RecordingHandler final : public ComObject<RecordingHandler, 1> {
  friend ComObject;

 public:
  // Both ids lead to face 0 because the IComponentHandler table begins with the FUnknown slots.
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IComponentHandler::iid, 0}};
  RecordingHandler() : ComObject({&kTable}) {}
  tresult beginEdit(ParamID id) { return note({Kind::Begin, id, 0.0}); }
  tresult performEdit(ParamID id, ParamValue v) { return note({Kind::Perform, id, v}); }
  tresult endEdit(ParamID id) { return note({Kind::End, id, 0.0}); }
  // The flags travel in the id field and the value stays 0.0, the same packing that restart()
  // below uses.
  tresult restartComponent(int32 flags) {
    return note({Kind::Restart, static_cast<std::uint32_t>(flags), 0.0});
  }
  // share adds a reference of its own, so the one from new stays with the test, which must release
  // it.
  ComPtr<IComponentHandler> shared() {
    return ComPtr<IComponentHandler>::share(face_as<IComponentHandler, 0>());
  }

  std::vector<HostEdit> edits;
  // The slot order is the calling contract: the FUnknown slots first, then begin, perform, end and
  // restart. Swapping two entries of the same signature would still compile and record the wrong
  // kind.
  static constexpr IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &RecordingHandler::beginEdit>,
      entry<0, &RecordingHandler::performEdit>, entry<0, &RecordingHandler::endEdit>,
      entry<0, &RecordingHandler::restartComponent>};

 private:
  // Private, so a test cannot delete the handler and has to end it with release().
  ~RecordingHandler() = default;
  tresult note(HostEdit e) {
    edits.push_back(e);
    return kResultOk;
  }
};

// A host handler that also offers IUnitHandler, as hosts with a preset box do.
class UnitRecordingHandler final : public ComObject<UnitRecordingHandler, 2> {
  friend ComObject;

 public:
  // The numbers are positions in the table list given to the constructor: 0 is kTable and 1 is
  // kUnitTable. The two lists must be changed together.
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IComponentHandler::iid, 0}, {IUnitHandler::iid, 1}};
  UnitRecordingHandler() : ComObject({&kTable, &kUnitTable}) {}
  tresult beginEdit(ParamID id) { return note({Kind::Begin, id, 0.0}); }
  tresult performEdit(ParamID id, ParamValue v) { return note({Kind::Perform, id, v}); }
  tresult endEdit(ParamID id) { return note({Kind::End, id, 0.0}); }
  // Restarts and unit selections are accepted but not recorded, so a test that expects them in
  // edits needs RecordingHandler.
  tresult restartComponent(int32) { return kResultOk; }
  tresult notifyUnitSelection(UnitID) { return kResultOk; }
  // The list id goes into the id field and the program number into the value as a double: program
  // 17 of list 0 is noted as {ProgramChosen, 0, 17.0}.
  tresult notifyProgramListChange(ProgramListID list, int32 program) {
    return note({Kind::ProgramChosen, static_cast<std::uint32_t>(list), double(program)});
  }
  ComPtr<IComponentHandler> shared() {
    return ComPtr<IComponentHandler>::share(face_as<IComponentHandler, 0>());
  }

  std::vector<HostEdit> edits;
  static constexpr IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &UnitRecordingHandler::beginEdit>,
      entry<0, &UnitRecordingHandler::performEdit>, entry<0, &UnitRecordingHandler::endEdit>,
      entry<0, &UnitRecordingHandler::restartComponent>};
  // Slots of the second face need entry<1, ...>: the call arrives with a pointer to face 1, and
  // the index tells the entry how to get from there back to the object.
  static constexpr IUnitHandlerVtbl kUnitTable{
      unknown_slots<1>(), entry<1, &UnitRecordingHandler::notifyUnitSelection>,
      entry<1, &UnitRecordingHandler::notifyProgramListChange>};

 private:
  ~UnitRecordingHandler() = default;
  tresult note(HostEdit e) {
    edits.push_back(e);
    return kResultOk;
  }
};

constexpr HostEdit begin(std::uint32_t id) {
  return {Kind::Begin, id, 0.0};
}
constexpr HostEdit perform(std::uint32_t id, double v) {
  return {Kind::Perform, id, v};
}
constexpr HostEdit end(std::uint32_t id) {
  return {Kind::End, id, 0.0};
}
constexpr HostEdit restart(int32 flags) {
  return {Kind::Restart, static_cast<std::uint32_t>(flags), 0.0};
}

TEST(HostEditQueue, EachOverflowRuleKeepsWhatItPromises) {
  using Overflow = HostEditRules::Overflow;
  // In rules, the first number is the limit and the flag turns on merging of performs; kept is
  // expected both in the queue and at the handler.
  struct Case {
    const char* what;
    HostEditRules rules;
    std::vector<HostEdit> pushed;
    std::vector<HostEdit> kept;
  };
  // The restart row with limit 3 goes through both eviction steps. The restart finds the queue
  // full and pushes out perform(1); perform(2) then finds no perform left, so the empty begin and
  // end pair of parameter 1 goes, leaving the restart and perform(2).
  const Case cases[] = {
      {"the edit after the limit is lost",
       {3, Overflow::DropNewest, false, 2},
       {begin(1), perform(1, 0.1), perform(1, 0.2), end(1)},
       {begin(1), perform(1, 0.1), perform(1, 0.2)}},
      {"performs of one parameter merge",
       {8, Overflow::EvictOldest, true, 0},
       {begin(1), perform(1, 0.1), perform(1, 0.2), perform(2, 0.3), end(1)},
       {begin(1), perform(1, 0.2), perform(2, 0.3), end(1)}},
      {"a full queue gives up its oldest perform",
       {3, Overflow::EvictOldest, true, 0},
       {begin(1), perform(1, 0.1), end(1), begin(2)},
       {begin(1), end(1), begin(2)}},
      {"then its oldest empty gesture",
       {3, Overflow::EvictOldest, true, 0},
       {begin(1), end(1), begin(2), end(2)},
       {begin(2), end(2)}},
      {"the oldest entry goes, a begin too",
       {3, Overflow::DropOldest, false, 0},
       {begin(1), perform(1, 0.1), end(1), begin(2), perform(2, 0.4)},
       {end(1), begin(2), perform(2, 0.4)}},
      {"a restart keeps its place and its flags, and is never given up for room",
       {3, Overflow::EvictOldest, true, 0},
       {begin(1), perform(1, 0.1), end(1), restart(kParamValuesChanged), perform(2, 0.2)},
       {restart(kParamValuesChanged), perform(2, 0.2)}},
      {"performs around a restart do not merge",
       {8, Overflow::EvictOldest, true, 0},
       {perform(1, 0.1), restart(kParamValuesChanged), perform(1, 0.2)},
       {perform(1, 0.1), restart(kParamValuesChanged), perform(1, 0.2)}},
  };
  for (const Case& c : cases) {
    // A fresh queue for each row, so nothing left over counts against the next limit.
    HostEditQueue queue(c.rules);
    for (const HostEdit& e : c.pushed) queue.push(e);
    // Read before the flush, which empties the queue. Comparing here and again at the handler
    // separates a wrong overflow choice from a wrong delivery.
    EXPECT_EQ(queue.queued(), c.kept) << c.what;
    auto* handler = new RecordingHandler;
    queue.flush([&] { return handler->shared(); });
    EXPECT_EQ(handler->edits, c.kept) << c.what;
    EXPECT_TRUE(queue.queued().empty()) << c.what;
    // This destroys the handler, so it must come after the last look at its edits.
    EXPECT_EQ(handler->release(), 0u) << c.what;  // no reference left behind
  }
}

TEST(HostEditQueue, AFlushWithoutAHandlerDropsTheRestOfItsBatch) {
  HostEditQueue queue({16, HostEditRules::Overflow::DropNewest, false, 0});
  for (const HostEdit& e : {begin(3), perform(3, 0.5), end(3)}) queue.push(e);
  auto* handler = new RecordingHandler;
  int asked = 0;
  // flush asks for the handler again before each edit. The first answer delivers begin(3); the
  // second is empty, and perform(3) and end(3) are dropped instead of waiting for a later flush.
  queue.flush([&] { return ++asked == 1 ? handler->shared() : ComPtr<IComponentHandler>{}; });
  EXPECT_EQ(handler->edits, std::vector<HostEdit>{begin(3)});
  EXPECT_TRUE(queue.queued().empty());
  queue.push(end(3));
  queue.flush([&] { return handler->shared(); });
  EXPECT_EQ(handler->edits.back(), end(3));  // the next batch is delivered again
  handler->release();
}

// A chosen program reaches a host's IUnitHandler after the gestures before it; a host
// without one hears only the gestures.
TEST(HostEditQueue, AChosenProgramReachesAHostThatListsPrograms) {
  // Program 17 of list 0, pushed last so that its place after the gesture can be checked.
  const HostEdit chosen{Kind::ProgramChosen, 0, 17.0};
  const std::vector<HostEdit> pushed{begin(4), perform(4, 0.25), end(4), chosen};
  HostEditQueue queue({16, HostEditRules::Overflow::DropNewest, false, 0});
  auto* units = new UnitRecordingHandler;
  for (const HostEdit& e : pushed) queue.push(e);
  queue.flush([&] { return units->shared(); });
  EXPECT_EQ(units->edits, pushed);
  EXPECT_EQ(units->release(), 0u) << "the queried face gave its reference back";

  // Its interface map has no IUnitHandler, so the query for one fails. The chosen program is then
  // skipped without disturbing the three gesture edits.
  auto* plain = new RecordingHandler;
  for (const HostEdit& e : pushed) queue.push(e);
  queue.flush([&] { return plain->shared(); });
  EXPECT_EQ(plain->edits, (std::vector<HostEdit>{begin(4), perform(4, 0.25), end(4)}));
  EXPECT_EQ(plain->release(), 0u);
}

// An editor thread pushes while the host's ui thread flushes: every edit arrives
// once, in the order pushed.
TEST(HostEditQueue, PushesFromOneThreadAndFlushesFromAnotherKeepTheOrder) {
  // The limit lies above the 1000 edits, so nothing is dropped even if no flush runs before the
  // last push. Merging must stay off, or performs of parameter 7 would collapse into one.
  HostEditQueue queue({2048, HostEditRules::Overflow::DropNewest, false, 64});
  // Only this thread flushes, so the handler's unguarded vector is never touched by the editor
  // thread.
  auto* handler = new RecordingHandler;
  constexpr int kEdits = 1000;
  std::thread editor([&] {
    // The value doubles as a sequence number; integers this small are exact in a double, so the
    // equality check below is reliable.
    for (int i = 0; i < kEdits; ++i) queue.push(perform(7, i));
  });
  while (handler->edits.size() < kEdits) queue.flush([&] { return handler->shared(); });
  editor.join();
  for (int i = 0; i < kEdits; ++i) ASSERT_EQ(handler->edits[i], perform(7, i)) << i;
  handler->release();
}

}  // namespace
}  // namespace vst3::abi
