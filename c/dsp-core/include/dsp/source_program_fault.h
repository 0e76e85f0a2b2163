#pragma once
// SourceProgramFault: why a synthesis source rejected its source program.

#include <cstdint>
#include <ostream>
#include <string_view>

namespace dsp {

// In the documented order; the names are the debug names.
enum class SourceProgramFault : std::uint8_t { EventCapacity, ExternalCommand, CursorCommit };

// "EventCapacity", "ExternalCommand" or "CursorCommit". [any thread]
std::string_view debug_text(SourceProgramFault fault) noexcept;
std::ostream& operator<<(std::ostream& os, SourceProgramFault fault);

}  // namespace dsp
