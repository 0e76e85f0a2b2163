#pragma once
// CancelToken: a shared cancellation flag with listeners. Long jobs poll
// is_cancelled() between units of work; work that cannot poll (a model run in
// flight) registers a listener that is called exactly once when the token is
// cancelled, or released unfired when its registration is dropped first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pcm {

class CancelRegistration;

class CancelToken {
 public:
  using Listener = std::function<void()>;

  CancelToken();  // fresh token: not cancelled, no listeners

  // One atomic load; never blocks. [any thread, audio thread safe]
  bool is_cancelled() const noexcept;

  // True when this call moved the token to cancelled; then runs every listener
  // once, outside the lock, containing any exception they throw. [any thread]
  bool cancel() noexcept;

  // Registers `listener`; on an already cancelled token it runs at once on the
  // calling thread before this returns. [any thread, not audio thread]
  [[nodiscard]] CancelRegistration on_cancel(Listener listener);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Keeps a listener registered; dropping it removes the listener if it has not
// fired and the token still exists, and otherwise does nothing.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(CancelRegistration&& other) noexcept;
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration();

  // Releases now; a second call does nothing.
  void drop_listener() noexcept;
  // Whether the registration still holds an unfired listener id.
  bool active() const noexcept { return id_.has_value(); }

 private:
  friend class CancelToken;
  CancelRegistration(std::optional<std::uint64_t> id, std::weak_ptr<CancelToken::State> state)
      : id_(id), state_(std::move(state)) {}

  std::optional<std::uint64_t> id_;
  std::weak_ptr<CancelToken::State> state_;
};

}  // namespace pcm
