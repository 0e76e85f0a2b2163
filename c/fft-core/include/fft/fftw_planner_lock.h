#pragma once
// FFTW's planner (plan creation and destruction) is not thread-safe; executing a
// plan is. Every FFTW plan of the process is made and destroyed under this one lock.

#include <mutex>

namespace fft {

// The process-wide FFTW planner lock. [any thread]
std::mutex& fftw_planner_mutex() noexcept;

}  // namespace fft
