#include <pthread.h>
#include <sched.h>

#include "audio_device/thread_priority.h"

namespace audio_device {

namespace {
// The registration lasts as long as the thread: the scheduling class stays
// with it until it ends.
thread_local bool t_attempted = false;
thread_local bool t_registered = false;

// The request itself (Linux: SCHED_FIFO at a modest priority, which an
// unprivileged process is usually refused). The buffer period does not change
// the policy here; it is taken for the record of what was asked.
bool request_real_time(std::uint32_t /*buffer_frames*/, std::uint32_t /*sample_rate*/) noexcept {
  const int lo = sched_get_priority_min(SCHED_FIFO);
  const int hi = sched_get_priority_max(SCHED_FIFO);
  if (lo < 0 || hi < 0) return false;
  sched_param param{};
  param.sched_priority = lo + (hi - lo) / 4;
  if (param.sched_priority < lo) param.sched_priority = lo;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}
}  // namespace

void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept {
  if (t_registered) return;
  t_attempted = true;
  if (request_real_time(buffer_frames, sample_rate)) t_registered = true;
}

bool audio_thread_promotion_attempted() noexcept {
  return t_attempted;
}
bool audio_thread_promoted() noexcept {
  return t_registered;
}

}  // namespace audio_device
