#pragma once
// The error of the JSON layer (base/json.h), in a header of its own so that error
// types which wrap it do not pull in the document model.

#include <cstdint>
#include <ostream>
#include <string>

namespace base::json {

struct JsonError {
  std::string message;     // without the position, e.g. "missing field `audio_path`"
  std::uint32_t line = 0;  // 0 when no place is known
  std::uint32_t column = 0;

  // The message followed by " at line L column C" when a place is known.
  std::string text() const;
};
std::ostream& operator<<(std::ostream& os, const JsonError& e);

}  // namespace base::json
