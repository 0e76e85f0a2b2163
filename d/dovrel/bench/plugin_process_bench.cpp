// One host block through the transcription component's process road: 512 frames of
// stereo input, a queue for each of the six parameters and 32 note events, with
// the processor lock free (the block renders) and busy (the editor holds it: the
// input passes through and the points are held).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin_fakes.h"

namespace {

using namespace plugin_fakes;

// A fixed list of input notes; added output events are only counted.
class EventList final : public ComObject<EventList, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IEventList::iid, 0}};
  explicit EventList(std::vector<Event> events)
      : ComObject({&kTable}), events_(std::move(events)) {}
  int32 getEventCount() { return static_cast<int32>(events_.size()); }
  tresult getEvent(int32 index, Event* e) {
    if (index < 0 || index >= getEventCount() || e == nullptr) return kInvalidArgument;
    *e = events_[static_cast<std::size_t>(index)];
    return kResultOk;
  }
  tresult addEvent(Event*) {
    ++added;
    return kResultOk;
  }
  IEventList* list() { return face_as<IEventList, 0>(); }
  std::size_t added = 0;
  static constexpr IEventListVtbl kTable{unknown_slots<0>(), entry<0, &EventList::getEventCount>,
                                         entry<0, &EventList::getEvent>,
                                         entry<0, &EventList::addEvent>};

 private:
  ~EventList() = default;
  std::vector<Event> events_;
};

// state.range(0): 0 with the processor lock free, 1 with another thread holding it.
void BM_Process512FramesSixQueues32Events(benchmark::State& state) {
  auto* component = new dovrel::plugin::PluginComponent;
  auto* processor = component->face_as<IAudioProcessor, 2>();
  ProcessSetup setup{kRealtime, kSample32, 512, 48000};
  processor->setupProcessing(&setup);
  component->face_as<IComponent, 1>()->setActive(1);
  processor->setProcessing(1);

  // MIDI input with MIDI out and the preview synth on, no take: the notes go through.
  auto* changes = new ParameterChanges;
  const ParamValue values[6] = {1.0, 0.0, 1.0, 1.0, 1.0, 0.78};
  for (ParamID id = 0; id < 6; ++id) changes->add(id, {{0, values[id]}, {256, values[id]}});
  std::vector<Event> notes(32);
  for (int i = 0; i < 32; ++i) {
    Event& e = notes[static_cast<std::size_t>(i)];
    e.sampleOffset = i * 16;
    e.type = i % 2 == 0 ? kNoteOnEvent : kNoteOffEvent;
    if (i % 2 == 0) {
      e.noteOn = {0, static_cast<int16>(48 + i % 24), 0.0f, 0.8f, 0, -1};
    } else {
      e.noteOff = {0, static_cast<int16>(48 + (i - 1) % 24), 0.0f, -1, 0.0f};
    }
  }
  auto* in = new EventList(std::move(notes));
  auto* out = new EventList({});
  Block block(512);
  for (int i = 0; i < 512; ++i) {
    block.in_left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    block.in_right[i] = 0.5f * std::cos(0.01f * static_cast<float>(i));
  }
  block.context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
  block.context.tempo = 120.0;
  block.context.sampleRate = 48000.0;
  block.data.inputParameterChanges = changes->changes();
  block.data.inputEvents = in->list();
  block.data.outputEvents = out->list();
  block.data.processContext = &block.context;

  std::atomic<bool> held{false}, done{false};
  std::thread holder;
  if (state.range(0) == 1) {
    holder = std::thread([&] {
      (void)component->processor()->lock.with_lock([&] {
        held.store(true);
        while (!done.load()) std::this_thread::yield();
      });
    });
    while (!held.load()) std::this_thread::yield();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(processor->process(&block.data));
    benchmark::DoNotOptimize(block.out_left.data());
  }
  state.SetItemsProcessed(state.iterations());
  done.store(true);
  if (holder.joinable()) holder.join();
  out->release();
  in->release();
  changes->release();
  component->release();
}
BENCHMARK(BM_Process512FramesSixQueues32Events)->Arg(0)->Arg(1);

}  // namespace
