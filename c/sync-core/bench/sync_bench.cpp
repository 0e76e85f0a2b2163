#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "sync/command_slot.h"
#include "sync/owned_mailbox.h"
#include "sync/spsc_ring.h"

namespace {

// One push and one pop on the same thread: the uncontended cost of a hand-over.
void BM_RingPushPopPair(benchmark::State& state) {
  channel::SpscRing<std::uint64_t> ring(8);
  std::uint64_t value = 0;
  for (auto _ : state) {
    std::uint64_t item = value++;
    benchmark::DoNotOptimize(ring.push(std::move(item)));
    auto out = ring.pop();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RingPushPopPair);

struct Source {
  float samples[64] = {};
};

// The audio side of one replacement (lease the new value, give the old one
// back) plus the owner's post and reclaim that make the next cycle possible.
void BM_MailboxLeaseReturnCycle(benchmark::State& state) {
  auto box = channel::OwnedMailbox<Source>::create(2);
  channel::MailboxConsumer<Source> consumer(box);
  for (auto _ : state) {
    (void)box->post(Source{});
    benchmark::DoNotOptimize(consumer.refresh());
    benchmark::DoNotOptimize(box->reclaim());
  }
}
BENCHMARK(BM_MailboxLeaseReturnCycle);

// Post, take, apply and return of one command box.
void BM_CommandSlotPostIntake(benchmark::State& state) {
  auto slot = std::make_shared<channel::CommandSlot<Source>>();
  channel::PendingSender<Source> sender(slot);
  float sink = 0;
  for (auto _ : state) {
    slot->post(Source{});
    sender.intake([&](const Source& s) { sink += s.samples[0]; });
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CommandSlotPostIntake);

}  // namespace
