/*
 * Gives each source program fault its enumerator name as text, for direct use and for streams.
 */
#include "dsp/source_program_fault.h"

namespace dsp {

std::string_view debug_text(SourceProgramFault fault) noexcept {
  switch (fault) {
    case SourceProgramFault::EventCapacity:
      return "EventCapacity";
    case SourceProgramFault::ExternalCommand:
      return "ExternalCommand";
    case SourceProgramFault::CursorCommit:
      return "CursorCommit";
  }
  // A value matching no enumerator gets this text too.
  return "EventCapacity";
}

std::ostream& operator<<(std::ostream& os, SourceProgramFault fault) {
  return os << debug_text(fault);
}

}  // namespace dsp
