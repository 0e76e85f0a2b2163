#pragma once
// Counts heap allocations and frees made by the calling thread while armed, so a
// test can prove that an audio-thread call allocates nothing:
//
//   testing_support::AllocationCounter counter;   // armed on this thread
//   render_block(...);
//   EXPECT_EQ(counter.allocations(), 0u);
//
// Counting is per thread: other threads' allocations are never included.

#include <cstddef>
#include <cstdint>

namespace testing_support {

class AllocationCounter {
 public:
  AllocationCounter() noexcept;  // arms counting on the current thread
  ~AllocationCounter();          // disarms
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t allocations() const noexcept;  // operator new calls since arming
  std::size_t frees() const noexcept;        // operator delete calls (non-null) since arming
  // The most heap bytes this thread held at once since arming, above what it held
  // at arming (blocks as malloc sized them), whether counting was paused or not;
  // and the largest single request since arming, also one that failed. Only
  // operator new is seen: a C library's own malloc calls are not.
  std::size_t peak_bytes() const noexcept;
  std::size_t largest_request() const noexcept;
  // The bytes asked of operator new while counting, as requested (not as malloc sized
  // them), so a test can compare a build's heap with its planned byte count.
  std::size_t requested_bytes() const noexcept;
  void pause() noexcept;   // stop counting (e.g. around gtest macros)
  void resume() noexcept;  // both idempotent; the end undoes an open pause

 private:
  std::size_t start_allocations_;
  std::size_t start_frees_;
  std::size_t start_requested_;
  std::int64_t start_live_bytes_;
  bool paused_ = false;
};

// Makes the calling thread's `nth` heap allocation from now on fail (operator
// new throws std::bad_alloc, the nothrow forms give null), once, so a test can
// drive code down its out-of-memory path:
//
//   testing_support::AllocationFailure fail_next(1);
//   cache.insert(...);            // the insert's first allocation fails
//   EXPECT_TRUE(fail_next.fired());
class AllocationFailure {
 public:
  explicit AllocationFailure(std::size_t nth) noexcept;
  ~AllocationFailure();  // disarms when it has not fired
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  bool fired() const noexcept;
};

}  // namespace testing_support
