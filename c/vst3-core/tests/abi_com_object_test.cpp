/*
 * Checks the COM object base and its smart pointer through a small object with two interfaces. The
 * tests call it through its function tables, as a host would, and follow the shared reference
 * count and a counter that the destructor raises. Each object starts with one reference, which the
 * test must release or hand to a ComPtr. The two helpers that end the process run inside death
 * tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/plug_view.h"

namespace vst3::abi {
namespace {

// Two faces sharing one count: a timer handler (face 0) and an fd handler (face 1).
class TwoFaced final : public ComObject<TwoFaced, 2> {
  // The destructor is private, so the base needs this friendship to delete the object when the
  // count reaches zero.
  friend ComObject;

 public:
  // FUnknown maps to face 0 alone, so asking any face for it gives one pointer that identifies the
  // object.
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {ITimerHandler::iid, 0}, {IEventHandler::iid, 1}};

  // The tables are listed in face order; the map and the face numbers in the table entries rely on
  // it. The destroyed counter must outlive the object.
  explicit TwoFaced(int* destroyed)
      : ComObject({&kTimerTable, &kEventTable}), destroyed_(destroyed) {}

  void onTimer() {
    // Counted before the throw, so a failing call is counted too.
    ++timer_calls;
    if (throw_on_timer) throw std::runtime_error("boom");
  }
  void onFDIsSet(FileDescriptor fd) { last_fd = fd; }

  int timer_calls = 0;
  int last_fd = -1;
  bool throw_on_timer = false;

  static constexpr ITimerHandlerVtbl kTimerTable{unknown_slots<0>(), entry<0, &TwoFaced::onTimer>};
  static constexpr IEventHandlerVtbl kEventTable{unknown_slots<1>(),
                                                 entry<1, &TwoFaced::onFDIsSet>};

 private:
  // Increments instead of setting a flag, so a second destruction would show as 2.
  ~TwoFaced() { ++*destroyed_; }
  int* destroyed_;
};

// Pins the binary layout for 8-byte pointers: table pointers at offsets 0 and 8, then the count at
// 16.
TEST(ComObject, LaysOutFacesThenTheCount) {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  auto* base = reinterpret_cast<unsigned char*>(obj);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(obj->face<0>()), base);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(obj->face<1>()), base + 8);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(&obj->com_.count), base + 16);
  EXPECT_EQ(*reinterpret_cast<const void* const*>(base + 8), &TwoFaced::kEventTable);
  EXPECT_EQ(obj->reference_count(), 1);
  obj->release();
  EXPECT_EQ(destroyed, 1);
}

TEST(ComObject, EachFaceFindsTheSameObject) {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  obj->face_as<ITimerHandler, 0>()->onTimer();
  // Face 1 lies 8 bytes into the object, so this call reaches last_fd only if the entry steps back
  // to the object's start.
  obj->face_as<IEventHandler, 1>()->onFDIsSet(7);
  EXPECT_EQ(obj->timer_calls, 1);
  EXPECT_EQ(obj->last_fd, 7);
  obj->release();
}

TEST(ComObject, QueryInterfaceChecksArgumentsAndMapsIdsToFaces) {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  FUnknown* timer_face = obj->face<0>();

  EXPECT_EQ(timer_face->queryInterface(IEventHandler::iid.data(), nullptr), kInvalidArgument);

  // A non-null start value shows that the failing query itself writes null.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(timer_face->queryInterface(nullptr, &out), kInvalidArgument);
  EXPECT_EQ(out, nullptr);

  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(timer_face->queryInterface(IPlugView::iid.data(), &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(obj->reference_count(), 1);

  // Asked through face 0 for face 1's interface: answers face 1 and adds a reference.
  EXPECT_EQ(timer_face->queryInterface(IEventHandler::iid.data(), &out), kResultOk);
  EXPECT_EQ(out, obj->face<1>());
  EXPECT_EQ(obj->reference_count(), 2);
  // Queries face 1 for FUnknown and must get face 0 back. The same variable supplies the object
  // and receives the answer.
  static_cast<FUnknown*>(out)->queryInterface(FUnknown::iid.data(), &out);
  EXPECT_EQ(out, obj->face<0>());
  EXPECT_EQ(obj->reference_count(), 3);
  // Three releases: one for the reference from creation and two for the successful queries.
  obj->release();
  obj->release();
  obj->release();
  EXPECT_EQ(destroyed, 1);
}

// addRef and release return the new count, and both faces work on the same one: 2, 3, 2, 1, 0. The
// object must survive until the last step.
TEST(ComObject, CountsReferencesAcrossFacesAndDestroysOnce) {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  FUnknown* a = obj->face<0>();
  FUnknown* b = obj->face<1>();
  EXPECT_EQ(a->addRef(), 2u);
  EXPECT_EQ(b->addRef(), 3u);
  EXPECT_EQ(b->release(), 2u);
  EXPECT_EQ(a->release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(b->release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

void overflow_count() {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  // Sets the count to its maximum directly, so that a single add_ref overflows.
  obj->com_.count.store(std::numeric_limits<int64>::max());
  obj->add_ref();
}

// Throws from inside a method called through its table entry; an exception must not travel on into
// a caller across the binary interface.
void throw_through_entry() {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  obj->throw_on_timer = true;
  obj->face_as<ITimerHandler, 0>()->onTimer();
}

TEST(ComObjectDeathTest, CountOverflowEndsTheProcess) {
  // EXPECT_DEATH runs the statement in a child process and matches the text against its error
  // output, so the test run itself goes on.
  EXPECT_DEATH(overflow_count(), "reference count overflow");
}

TEST(ComObjectDeathTest, FailureEscapingAMethodEndsTheProcess) {
  EXPECT_DEATH(throw_through_entry(), "failure escaped");
}

TEST(ComPtr, CopiesAddReferencesAndDestructionReleasesThem) {
  int destroyed = 0;
  auto* obj = new TwoFaced(&destroyed);
  {
    // adopt takes over the creation reference without adding one, so the count stays 1 and the
    // test makes no release of its own.
    auto held = ComPtr<ITimerHandler>::adopt(obj->face_as<ITimerHandler, 0>());
    EXPECT_EQ(obj->reference_count(), 1);
    {
      ComPtr<ITimerHandler> copy = held;
      EXPECT_EQ(obj->reference_count(), 2);
      auto events = copy.query<IEventHandler>();
      // ASSERT stops the test here, because the next line dereferences the result.
      ASSERT_TRUE(events.has_value());
      EXPECT_EQ(events->get(), obj->face<1>());
      EXPECT_EQ(obj->reference_count(), 3);
      EXPECT_EQ(held.query<IPlugView>().error(), kNoInterface);
    }
    // Both the copy and the queried pointer have given back their references, and the failed query
    // left none behind.
    EXPECT_EQ(obj->reference_count(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace vst3::abi
