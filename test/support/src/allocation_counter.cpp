/*
 * Replaces the global operator new and delete so that tests can count heap use and make a chosen
 * allocation fail. The operators end in counted_alloc and counted_free, which keep thread-local
 * tallies. AllocationCounter notes the tallies when built and reports the difference since then,
 * while AllocationFailure sets a countdown that counted_alloc runs down. Because the state is per
 * thread, a counter must be built, read, paused and destroyed on the thread whose work it
 * measures.
 */
#include "testing/allocation_counter.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// Counters on this thread that are alive and not paused. Nested counters add up, so counting stops
// when the last one pauses or ends.
thread_local int t_armed = 0;
thread_local std::size_t t_allocations = 0;
thread_local std::size_t t_frees = 0;
thread_local std::size_t t_requested = 0;
// Bytes this thread holds through operator new (frees of blocks other threads
// made count here too, so the figure may go below zero), its highest value since
// the last arming, and the largest request since then.
thread_local std::int64_t t_live_bytes = 0;
thread_local std::int64_t t_peak_live_bytes = 0;
thread_local std::size_t t_largest_request = 0;
thread_local std::size_t t_fail_countdown = 0;  // 0: no failure armed
thread_local bool t_failure_fired = false;

void* counted_alloc(std::size_t size, std::size_t align) {
  // With 3 armed, two requests pass and the third returns null. The countdown then rests at 0,
  // which means unarmed, so later requests go through. A refused request enters no tally.
  if (t_fail_countdown != 0 && --t_fail_countdown == 0) {
    t_failure_fired = true;
    return nullptr;
  }
  if (t_armed > 0) {
    ++t_allocations;
    t_requested += size;
  }
  if (size > t_largest_request) t_largest_request = size;
  // malloc(0) may return null, which the throwing operators would take for a failure.
  if (size == 0) size = 1;
  // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
  // 128.
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p != nullptr) {
    // Counts the usable size, not the requested one, because counted_free can ask for the same
    // figure from the pointer alone. This runs unarmed too, so a block made before a counter and
    // freed under it balances.
    t_live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    if (t_live_bytes > t_peak_live_bytes) t_peak_live_bytes = t_live_bytes;
  }
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  if (t_armed > 0) ++t_frees;
  t_live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

namespace testing_support {
AllocationCounter::AllocationCounter() noexcept
    : start_allocations_(t_allocations),
      start_frees_(t_frees),
      start_requested_(t_requested),
      start_live_bytes_(t_live_bytes) {
  // The peak and the largest request are restarted for the whole thread, not noted per counter.
  t_peak_live_bytes = t_live_bytes;
  t_largest_request = 0;
  ++t_armed;
}
AllocationCounter::~AllocationCounter() {
  if (!paused_) --t_armed;
}
std::size_t AllocationCounter::allocations() const noexcept {
  return t_allocations - start_allocations_;
}
std::size_t AllocationCounter::frees() const noexcept {
  return t_frees - start_frees_;
}
std::size_t AllocationCounter::peak_bytes() const noexcept {
  // A later counter may have restarted the peak below this one's starting level, so the difference
  // can be negative and is then reported as 0.
  const std::int64_t growth = t_peak_live_bytes - start_live_bytes_;
  return growth > 0 ? static_cast<std::size_t>(growth) : 0;
}
std::size_t AllocationCounter::requested_bytes() const noexcept {
  return t_requested - start_requested_;
}
std::size_t AllocationCounter::largest_request() const noexcept {
  return t_largest_request;
}
// A pause left open when the counter ends must not leave the thread disarmed: every
// later counter on it would count nothing and pass any allocation check.
void AllocationCounter::pause() noexcept {
  if (paused_) return;
  paused_ = true;
  --t_armed;
}
void AllocationCounter::resume() noexcept {
  if (!paused_) return;
  paused_ = false;
  ++t_armed;
}
AllocationFailure::AllocationFailure(std::size_t nth) noexcept {
  // Counts from the next request on this thread: 1 fails that very request, 0 arms nothing.
  t_fail_countdown = nth;
  t_failure_fired = false;
}
AllocationFailure::~AllocationFailure() {
  // Disarms a countdown that was not used up, so it cannot fail an allocation after the scope
  // ends.
  t_fail_countdown = 0;
}
bool AllocationFailure::fired() const noexcept {
  return t_failure_fired;
}
}  // namespace testing_support

void* operator new(std::size_t size) {
  void* p = counted_alloc(size, alignof(std::max_align_t));
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  // Forwards to the single-object form, which counts the request once and throws on null.
  return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_alloc(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_alloc(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t al) {
  void* p = counted_alloc(size, static_cast<std::size_t>(al));
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return ::operator new(size, al);
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return counted_alloc(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return counted_alloc(size, static_cast<std::size_t>(al));
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  // The size is not needed: counted_free asks the allocator, and std::free takes blocks from both
  // malloc and aligned_alloc.
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  counted_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  counted_free(p);
}
