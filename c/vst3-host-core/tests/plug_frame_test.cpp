// The frames a plug-in's editor view talks to: resize requests, the run loop's timers
// and descriptor handlers, closing, and the frame objects' faces and counts.

#include "vst3host/plug_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "vst3/abi/com_object.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// A plug-in's timer and descriptor handler in one object; `on_timer` runs inside onTimer.
class FakeHandler final : public ComObject<FakeHandler, 2> {
  // The destructor is private, so a handler cannot live on the stack or be deleted by a test; it
  // goes through its reference count, and the base needs this access.
  friend ComObject;

 public:
  // The number is the index of the face that answers for the interface. It must agree with the
  // order of the tables passed to the constructor and with the index in `face_as`; FUnknown is
  // answered by face 0.
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {ITimerHandler::iid, 0}, {IEventHandler::iid, 1}};
  FakeHandler() : ComObject({&kTimerTable, &kEventTable}) {}

  void onTimer() {
    ++timer_calls;
    if (on_timer) on_timer();
  }
  void onFDIsSet(FileDescriptor fd) { fds.push_back(fd); }

  ITimerHandler* timer() { return face_as<ITimerHandler, 0>(); }
  IEventHandler* events() { return face_as<IEventHandler, 1>(); }

  int timer_calls = 0;
  std::vector<int> fds;
  std::function<void()> on_timer;

  // Face 0 uses index 0 throughout its table and face 1 uses index 1 below. The index lets a call
  // through either face pointer find its way back to the same object.
  static constexpr ITimerHandlerVtbl kTimerTable{unknown_slots<0>(),
                                                 entry<0, &FakeHandler::onTimer>};
  static constexpr IEventHandlerVtbl kEventTable{unknown_slots<1>(),
                                                 entry<1, &FakeHandler::onFDIsSet>};

 private:
  ~FakeHandler() = default;
};

// A view that records the sizes onSize receives.
class FakeView final : public ComObject<FakeView, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IPlugView::iid, 0}};
  FakeView() : ComObject({&kTable}) {}

  // Resizing only needs onSize, so the other view methods are stubs that decline with
  // kResultFalse.
  tresult refuse_type(FIDString) { return kResultFalse; }
  tresult refuse_attach(void*, FIDString) { return kResultFalse; }
  tresult answer() { return kResultFalse; }
  tresult on_wheel(float) { return kResultFalse; }
  tresult on_key(char16, int16, int16) { return kResultFalse; }
  tresult on_rect(ViewRect*) { return kResultFalse; }
  tresult on_focus(TBool) { return kResultFalse; }
  tresult on_frame(IPlugFrame*) { return kResultFalse; }
  // The rectangle is copied, because the pointer is only good for the duration of the call.
  tresult onSize(ViewRect* r) {
    sizes.push_back(*r);
    return kResultOk;
  }

  IPlugView* view() { return face_as<IPlugView, 0>(); }
  std::vector<ViewRect> sizes;

  // The position in the table decides which IPlugView method an entry serves, so the order must
  // follow the interface. Stubs with a fitting signature are used twice: `answer` for removed and
  // canResize, `on_key` for key down and key up, `on_rect` for getSize and checkSizeConstraint.
  static constexpr IPlugViewVtbl kTable{unknown_slots<0>(),
                                        entry<0, &FakeView::refuse_type>,
                                        entry<0, &FakeView::refuse_attach>,
                                        entry<0, &FakeView::answer>,
                                        entry<0, &FakeView::on_wheel>,
                                        entry<0, &FakeView::on_key>,
                                        entry<0, &FakeView::on_key>,
                                        entry<0, &FakeView::on_rect>,
                                        entry<0, &FakeView::onSize>,
                                        entry<0, &FakeView::on_focus>,
                                        entry<0, &FakeView::on_frame>,
                                        entry<0, &FakeView::answer>,
                                        entry<0, &FakeView::on_rect>};

 private:
  ~FakeView() = default;
};

// Holds the reference an object is created with and gives it back at the end of the scope. A count
// of 1 in the tests below therefore means that nobody else holds the object.
template <class T>
struct Owned {
  T* object = new T();
  ~Owned() { object->release(); }
  T* operator->() const { return object; }
};

struct Size {
  std::uint32_t width, height;
  friend bool operator==(const Size&, const Size&) = default;
};

// GoogleTest's templates look for operators in the namespace of the type, not in this one, so the
// tests write the comparison out inside EXPECT_TRUE instead of using EXPECT_EQ.
bool operator==(const ViewRect& a, const ViewRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr int32 kMin = std::numeric_limits<int32>::min();
constexpr int32 kMax = std::numeric_limits<int32>::max();

TEST(EditorSlot, ResizeHandsTheSaturatedSizeToTheHandlerAndTheView) {
  struct Case {
    ViewRect requested;
    Size size;
  };
  // Width is right minus left and height bottom minus top, each kept between 1 and 2147483647.
  // {100, 0, 40, 30} has width -60, which becomes 1. In the last case the difference is
  // -4294967295, which would also wrap to 1 in 32 bits; the fourth case, 4294967295, would wrap to
  // -1, so it is the one that needs wider arithmetic.
  const Case cases[] = {
      {{10, 20, 510, 420}, {500, 400}},
      {{100, 0, 40, 30}, {1, 30}},              // right < left
      {{0, 50, 30, 50}, {30, 1}},               // empty height
      {{kMin, 0, kMax, 10}, {2147483647, 10}},  // the full signed span saturates
      {{kMax, kMax, kMin, kMin}, {1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Size> handled;
    EditorSlot slot([&](std::uint32_t w, std::uint32_t h) { handled.push_back({w, h}); });
    Owned<FakeView> view;
    ViewRect rect = c.requested;
    EXPECT_EQ(slot.resize_view(view->view(), &rect), kResultOk);
    EXPECT_EQ(handled, std::vector<Size>{c.size});
    ASSERT_EQ(view->sizes.size(), 1u);
    // The view is told a size, not a place: {10, 20, 510, 420} reaches onSize as {0, 0, 500, 400}.
    EXPECT_TRUE(view->sizes[0] == (ViewRect{0, 0, static_cast<int32>(c.size.width),
                                            static_cast<int32>(c.size.height)}));
  }
}

TEST(EditorSlot, ResizeFailuresAndReentry) {
  int handled = 0;
  Owned<FakeView> view;
  ViewRect rect{0, 0, 800, 500};
  {
    EditorSlot slot([&](std::uint32_t, std::uint32_t) { ++handled; });
    // A null rectangle is refused before either the handler or the view hears of it.
    EXPECT_EQ(slot.resize_view(view->view(), nullptr), kInvalidArgument);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(view->sizes.empty());
    // Without a view only the handler hears of it.
    EXPECT_EQ(slot.resize_view(nullptr, &rect), kResultOk);
    EXPECT_EQ(handled, 1);
  }
  {
    // A failing handler is discarded: later requests only reach the view.
    EditorSlot slot([&](std::uint32_t, std::uint32_t) {
      ++handled;
      throw std::runtime_error("window gone");
    });
    handled = 0;
    // The exception stops at the slot and comes back as a result code, and onSize is skipped
    // because the window did not take the size. The second request succeeds without the handler,
    // so `handled` stays at 1 while the view gets its first size.
    EXPECT_EQ(slot.resize_view(view->view(), &rect), kInternalError);
    EXPECT_TRUE(view->sizes.empty());
    EXPECT_EQ(slot.resize_view(view->view(), &rect), kResultOk);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(view->sizes.size(), 1u);
  }
  {
    // A resize from inside the handler finds none and only calls onSize; the handler
    // is back for the next request.
    view->sizes.clear();
    // The handler needs the slot it is passed to, which does not exist yet when the lambda is
    // written, so it goes through a pointer set right after construction.
    EditorSlot* self = nullptr;
    ViewRect inner{0, 0, 300, 200};
    std::vector<Size> handled_sizes;
    EditorSlot slot([&](std::uint32_t w, std::uint32_t h) {
      handled_sizes.push_back({w, h});
      // Only the first call nests, which makes the counts tell the two requests apart. The view
      // gets 300 × 200 from inside the handler, then 800 × 500 when the handler returns, then 800
      // × 500 from the second request: three sizes, while the handler saw two.
      if (handled_sizes.size() == 1) {
        EXPECT_EQ(self->resize_view(view->view(), &inner), kResultOk);
      }
    });
    self = &slot;
    EXPECT_EQ(slot.resize_view(view->view(), &rect), kResultOk);
    EXPECT_EQ(slot.resize_view(view->view(), &rect), kResultOk);
    EXPECT_EQ(handled_sizes, (std::vector<Size>{{800, 500}, {800, 500}}));
    EXPECT_EQ(view->sizes.size(), 3u);
  }
  {
    // A handler that closes the slot is not put back.
    EditorSlot* self = nullptr;
    handled = 0;
    EditorSlot slot([&](std::uint32_t, std::uint32_t) {
      ++handled;
      self->close();
    });
    self = &slot;
    // The request during which the slot closes still answers kResultOk, and so does the next one,
    // which finds no handler.
    EXPECT_EQ(slot.resize_view(nullptr, &rect), kResultOk);
    EXPECT_EQ(slot.resize_view(nullptr, &rect), kResultOk);
    EXPECT_EQ(handled, 1);
  }
}

TEST(EditorSlot, TimersAreClampedAndKeptOncePerHandler) {
  struct Case {
    std::uint64_t requested;
    std::uint64_t stored;
  };
  // Intervals are held between 16 and 250 ms: 5 is raised to 16, 1000 is lowered to 250, and the
  // bounds themselves pass unchanged.
  const Case cases[] = {{5, 16},  {0, 16},     {16, 16},
                        {40, 40}, {1000, 250}, {std::numeric_limits<std::uint64_t>::max(), 250}};
  for (const Case& c : cases) {
    EditorSlot slot(nullptr);
    Owned<FakeHandler> handler;
    EXPECT_EQ(slot.register_timer(handler->timer(), c.requested), kResultOk);
    EXPECT_EQ(slot.min_timer_interval(), c.stored) << c.requested;
  }

  EditorSlot slot(nullptr);
  Owned<FakeHandler> a, b;
  EXPECT_FALSE(slot.has_timers());
  EXPECT_EQ(slot.min_timer_interval(), std::nullopt);
  EXPECT_EQ(slot.register_timer(a->timer(), 100), kResultOk);
  EXPECT_EQ(slot.register_timer(a->timer(), 40), kResultOk);
  // One entry with the second interval and one reference.
  EXPECT_EQ(a->reference_count(), 2);
  EXPECT_EQ(slot.min_timer_interval(), 40u);
  EXPECT_EQ(slot.register_timer(b->timer(), 20), kResultOk);
  EXPECT_EQ(slot.min_timer_interval(), 20u);
  EXPECT_TRUE(slot.has_timers());

  EXPECT_EQ(slot.register_timer(nullptr, 20), kInvalidArgument);
  EXPECT_EQ(slot.unregister_timer(nullptr), kInvalidArgument);
  Owned<FakeHandler> stranger;
  // Unregistering a handler the slot does not know counts as success and leaves the others as they
  // were.
  EXPECT_EQ(slot.unregister_timer(stranger->timer()), kResultOk);
  EXPECT_EQ(slot.min_timer_interval(), 20u);

  // Removing the 20 ms timer gives its reference back and makes the remaining 40 ms one the
  // shortest again.
  EXPECT_EQ(slot.unregister_timer(b->timer()), kResultOk);
  EXPECT_EQ(b->reference_count(), 1);
  EXPECT_EQ(slot.min_timer_interval(), 40u);
  slot.clear_timers();
  EXPECT_EQ(a->reference_count(), 1);
  EXPECT_FALSE(slot.has_timers());
}

TEST(EditorSlot, APassCallsWhatIsStillRegistered) {
  EditorSlot slot(nullptr);
  Owned<FakeHandler> a, b, c;
  ASSERT_EQ(slot.register_timer(a->timer(), 16), kResultOk);
  ASSERT_EQ(slot.register_timer(b->timer(), 16), kResultOk);
  // A unregisters B (registered after it) and registers C: B is not called in this
  // pass, C waits for the next.
  a->on_timer = [&] {
    EXPECT_EQ(slot.unregister_timer(b->timer()), kResultOk);
    EXPECT_EQ(slot.register_timer(c->timer(), 16), kResultOk);
  };
  slot.run_timers();
  EXPECT_EQ(a->timer_calls, 1);
  EXPECT_EQ(b->timer_calls, 0);
  EXPECT_EQ(c->timer_calls, 0);
  EXPECT_EQ(b->reference_count(), 1);  // the pass's own reference went too
  a->on_timer = nullptr;
  slot.run_timers();
  EXPECT_EQ(a->timer_calls, 2);
  EXPECT_EQ(c->timer_calls, 1);
  // The slot counts the calls it really made: `a` twice and `c` once. The skipped `b` adds
  // nothing.
  EXPECT_EQ(slot.timer_calls(), 3u);

  // A timer that closes the slot stops the pass.
  Owned<FakeHandler> d;
  ASSERT_EQ(slot.register_timer(d->timer(), 16), kResultOk);
  // The third pass would go through `a`, `c` and `d` in the order of registration. Since `a`
  // closes the slot first, `c` stays at its one earlier call.
  a->on_timer = [&] { slot.close(); };
  slot.run_timers();
  EXPECT_EQ(c->timer_calls, 1);
  EXPECT_EQ(d->timer_calls, 0);
  EXPECT_EQ(d->reference_count(), 2);  // still registered, until cleared
}

TEST(EditorSlot, NativeLoopCallsTimersWhenDue) {
  using Clock = EditorSlot::Clock;
  EditorSlot slot(nullptr);
  Owned<FakeHandler> fast, slow;
  // Taken before the registrations, so no timer can be due at this time, however quickly the test
  // runs.
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(slot.register_timer(fast->timer(), 20), kResultOk);
  ASSERT_EQ(slot.register_timer(slow->timer(), 100), kResultOk);
  ASSERT_TRUE(slot.next_timer_due());
  EXPECT_LE(*slot.next_timer_due(), Clock::now() + std::chrono::milliseconds(20));
  slot.run_due_timers(start);  // nothing has fallen due yet
  EXPECT_EQ(fast->timer_calls + slow->timer_calls, 0);
  // Time is passed in, so the test moves ahead without sleeping. 30 ms on lies past the fast
  // timer's 20 and short of the slow one's 100.
  const Clock::time_point later = Clock::now() + std::chrono::milliseconds(30);
  slot.run_due_timers(later);
  EXPECT_EQ(fast->timer_calls, 1);
  EXPECT_EQ(slow->timer_calls, 0);
  slot.run_due_timers(later);  // the next call of the fast timer is 20 ms on
  EXPECT_EQ(fast->timer_calls, 1);
  // Several 20 ms intervals fit into this step, yet the fast timer gets a single call: missed
  // calls are not made up.
  slot.run_due_timers(later + std::chrono::milliseconds(100));
  EXPECT_EQ(fast->timer_calls, 2);
  EXPECT_EQ(slow->timer_calls, 1);
}

TEST(EditorSlot, DescriptorHandlers) {
  EditorSlot slot(nullptr);
  Owned<FakeHandler> a, b;
  EXPECT_EQ(slot.register_event_handler(nullptr, 3), kInvalidArgument);
  EXPECT_EQ(slot.register_event_handler(a->events(), -1), kInvalidArgument);
  EXPECT_EQ(slot.register_event_handler(a->events(), 7), kResultOk);
  EXPECT_EQ(slot.register_event_handler(a->events(), 7), kResultOk);  // kept once
  EXPECT_EQ(slot.register_event_handler(a->events(), 9), kResultOk);
  EXPECT_EQ(slot.register_event_handler(b->events(), 9), kResultOk);
  // Entries are pairs of handler and descriptor, listed in the order of registration, so 9 appears
  // once for each of its two handlers.
  EXPECT_EQ(slot.event_descriptors(), (std::vector<int>{7, 9, 9}));
  // One reference is the test's own and one belongs to each pair, 7 and 9; the repeated
  // registration of 7 took none.
  EXPECT_EQ(a->reference_count(), 3);

  const int ready[] = {9};
  slot.run_event_handlers(ready);
  // Although `a` also waits on 7, it is only told about the descriptor that is ready.
  EXPECT_EQ(a->fds, std::vector<int>{9});
  EXPECT_EQ(b->fds, std::vector<int>{9});

  // Unregistering drops every descriptor of the handler.
  EXPECT_EQ(slot.unregister_event_handler(a->events()), kResultOk);
  EXPECT_EQ(a->reference_count(), 1);
  EXPECT_EQ(slot.event_descriptors(), std::vector<int>{9});
  slot.close();
  EXPECT_EQ(slot.register_event_handler(a->events(), 7), kResultFalse);
  // The entry of `b` is still stored here, but a closed slot lists no descriptors and calls no
  // handlers. Its reference is held until the clear below.
  EXPECT_TRUE(slot.event_descriptors().empty());
  slot.run_event_handlers(ready);
  EXPECT_EQ(b->fds.size(), 1u);
  slot.clear_event_handlers();
  EXPECT_EQ(b->reference_count(), 1);
}

TEST(EditorSlot, AClosedSlotOnlyAnswers) {
  int handled = 0;
  EditorSlot slot([&](std::uint32_t, std::uint32_t) { ++handled; });
  Owned<FakeHandler> timer;
  ASSERT_EQ(slot.register_timer(timer->timer(), 40), kResultOk);
  slot.close();
  EXPECT_TRUE(slot.closed());

  Owned<FakeView> view;
  ViewRect rect{0, 0, 500, 400};
  // Closing cuts the handler off but not the view: the request still succeeds and onSize still
  // runs.
  EXPECT_EQ(slot.resize_view(view->view(), &rect), kResultOk);
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(view->sizes.size(), 1u);
  EXPECT_TRUE(view->sizes[0] == (ViewRect{0, 0, 500, 400}));

  Owned<FakeHandler> late;
  EXPECT_EQ(slot.register_timer(late->timer(), 40), kResultFalse);
  EXPECT_EQ(late->reference_count(), 1);  // no reference taken
  // These answers come from the slot being closed, not from an empty list: the 40 ms timer
  // registered earlier is still held.
  EXPECT_FALSE(slot.has_timers());
  EXPECT_EQ(slot.min_timer_interval(), std::nullopt);
  EXPECT_EQ(slot.next_timer_due(), std::nullopt);
  slot.run_timers();
  // An hour ahead the 40 ms timer would be long overdue, so a count of 0 shows that it is the
  // closing that holds it back.
  slot.run_due_timers(EditorSlot::Clock::now() + std::chrono::hours(1));
  EXPECT_EQ(timer->timer_calls, 0);
  // The registration made before closing stays until unregistered.
  EXPECT_EQ(timer->reference_count(), 2);
  EXPECT_EQ(slot.unregister_timer(timer->timer()), kResultOk);
  EXPECT_EQ(timer->reference_count(), 1);
}

TEST(PlugFrame, FacesAndTheirCount) {
  auto native = NativePlugFrame::create(nullptr);
  auto surface = SurfacePlugFrame::create(nullptr);
  ASSERT_TRUE(native && surface);
  // Both kinds of frame must pass the same checks, so they are handled through the reference type
  // they share.
  for (PlugFrameRef* frame :
       {static_cast<PlugFrameRef*>(&*native), static_cast<PlugFrameRef*>(&*surface)}) {
    IPlugFrame* face = frame->frame();
    EXPECT_EQ(frame->reference_count(), 1);
    // A non-null start value makes it visible that a failed query sets the out pointer to null.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(face->queryInterface(nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(face->queryInterface(IPlugFrame::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(face->queryInterface(IPlugView::iid.data(), &obj), kNoInterface);

    auto unknown = ComPtr<IPlugFrame>::share(face).query<FUnknown>();
    ASSERT_TRUE(unknown);
    // FUnknown is answered by the frame face itself, while the run loop below is a second face
    // with an address of its own.
    EXPECT_EQ(static_cast<void*>(unknown->get()), static_cast<void*>(face));
    auto loop = ComPtr<IPlugFrame>::share(face).query<IRunLoop>();
    ASSERT_TRUE(loop);
    EXPECT_NE(static_cast<void*>(loop->get()), static_cast<void*>(face));
    // From the run loop face back to the frame face.
    auto back = loop->query<IPlugFrame>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get(), face);
    // The frame's own reference plus `unknown`, `loop` and `back`. The pointers made by `share`
    // were temporaries and have already let go.
    EXPECT_EQ(frame->reference_count(), 4);

    // Through the faces into the slot.
    Owned<FakeHandler> handler;
    EXPECT_EQ((*loop)->registerTimer(handler->timer(), 5), kResultOk);
    // 5 ms asked for through the run loop face shows up as 16 in the frame's slot, so the face
    // leads to that slot and its clamping.
    EXPECT_EQ(frame->slot().min_timer_interval(), 16u);
    EXPECT_EQ((*loop)->unregisterTimer(handler->timer()), kResultOk);
    ViewRect rect{0, 0, 10, 10};
    EXPECT_EQ(face->resizeView(nullptr, nullptr), kInvalidArgument);
    EXPECT_EQ(face->resizeView(nullptr, &rect), kResultOk);
  }
  // Only the native frame's loop waits on a plug-in's descriptors.
  Owned<FakeHandler> handler;
  auto native_loop = ComPtr<IPlugFrame>::share(native->frame()).query<IRunLoop>();
  auto surface_loop = ComPtr<IPlugFrame>::share(surface->frame()).query<IRunLoop>();
  EXPECT_EQ((*native_loop)->registerEventHandler(handler->events(), 4), kResultOk);
  EXPECT_EQ((*native_loop)->unregisterEventHandler(handler->events()), kResultOk);
  // The surface frame has the same run loop face but declines descriptor handlers both ways and
  // takes no reference, as the count of 1 below confirms.
  EXPECT_EQ((*surface_loop)->registerEventHandler(handler->events(), 4), kNotImplemented);
  EXPECT_EQ((*surface_loop)->unregisterEventHandler(handler->events()), kNotImplemented);
  EXPECT_EQ(handler->reference_count(), 1);
}

TEST(PlugFrame, TheLastReferenceReleasesWhatTheSlotHolds) {
  Owned<FakeHandler> handler;
  int handled = 0;
  IPlugFrame* kept = nullptr;
  {
    auto frame = SurfacePlugFrame::create([&](std::uint32_t, std::uint32_t) { ++handled; });
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->slot().register_timer(handler->timer(), 20), kResultOk);
    // The plug-in keeps a reference of its own.
    kept = frame->frame();
    kept->addRef();
    PlugFrameRef copy = *frame;
    // The three are `frame`, the plug-in's `kept` and `copy`: copying the handle adds a reference
    // to the same object, not a second frame.
    EXPECT_EQ(frame->reference_count(), 3);
  }
  // `frame` and `copy` are gone, but `kept` keeps the object and its slot alive, so the slot still
  // holds the timer.
  EXPECT_EQ(handler->reference_count(), 2);
  ViewRect rect{0, 0, 10, 10};
  EXPECT_EQ(kept->resizeView(nullptr, &rect), kResultOk);
  // The resize handler lives as long as the frame object, not the handle that created it. What it
  // captures must last as long, which is why `handled` is declared outside the block.
  EXPECT_EQ(handled, 1);
  // This was the last reference: the frame is destroyed, and its slot releases the timer that was
  // never unregistered, which leaves only the test's own reference.
  EXPECT_EQ(kept->release(), 0u);
  EXPECT_EQ(handler->reference_count(), 1);
}

}  // namespace
}  // namespace vst3host
