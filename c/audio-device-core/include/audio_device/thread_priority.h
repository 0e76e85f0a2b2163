#pragma once
// Best-effort real-time priority for the device callback thread. The request
// is made once per thread, from that thread; a refusal (no privilege, no
// real-time scheduler) is dropped and playback runs at normal priority.

#include <cstdint>

namespace audio_device {

// Asks for real-time scheduling sized for (buffer_frames, sample_rate); at
// most one registration per thread. Never allocates; never fails. [audio thread]
void promote_audio_thread(std::uint32_t buffer_frames, std::uint32_t sample_rate) noexcept;

// Whether this thread's request has been made (successful or not) and whether
// it succeeded. [any thread: answers for the calling thread]
bool audio_thread_promotion_attempted() noexcept;
bool audio_thread_promoted() noexcept;

}  // namespace audio_device
