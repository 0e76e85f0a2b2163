#pragma once
// A value that reports its destruction to a ledger, so channel tests can check
// that every boxed value is freed exactly once and on which thread.

#include <array>
#include <atomic>
#include <thread>
#include <utility>

namespace channel_test {

struct Ledger {
  static constexpr int kIds = 64;
  std::array<std::atomic<int>, kIds> destroyed{};
  std::atomic<int> off_owner_thread{0};
  std::thread::id owner = std::this_thread::get_id();

  int count(int id) const { return destroyed[id].load(); }
  int total() const {
    int sum = 0;
    for (const auto& d : destroyed) sum += d.load();
    return sum;
  }
};

struct Tracked {
  int id = 0;
  Ledger* ledger = nullptr;

  Tracked() noexcept = default;
  Tracked(int i, Ledger& l) noexcept : id(i), ledger(&l) {}
  Tracked(Tracked&& o) noexcept : id(o.id), ledger(std::exchange(o.ledger, nullptr)) {}
  Tracked& operator=(Tracked&& o) noexcept {
    std::swap(id, o.id);
    std::swap(ledger, o.ledger);
    return *this;
  }
  ~Tracked() {
    if (ledger == nullptr) return;
    ledger->destroyed[id % Ledger::kIds].fetch_add(1);
    if (std::this_thread::get_id() != ledger->owner) ledger->off_owner_thread.fetch_add(1);
  }
};

}  // namespace channel_test
