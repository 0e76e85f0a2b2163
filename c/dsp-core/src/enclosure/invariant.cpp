/*
 * Forwards a failed-invariant message to the base layer's handler.
 */
#include "dsp/invariant.h"

#include "base/invariant.h"

namespace dsp {

void invariant_failure(const char* message) noexcept { base::fail_invariant(message); }

}  // namespace dsp
