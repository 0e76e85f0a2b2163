#pragma once
// The end of the program when an internal invariant of the numerics is broken (a caller
// passed what its contract excludes): the message goes to standard error, then abort.

namespace dsp {

[[noreturn]] void invariant_failure(const char* message) noexcept;

}  // namespace dsp
