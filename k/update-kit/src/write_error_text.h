#pragma once
// How the updater reports a failed atomic write: a failed rename is
// "failed to persist temporary file: <system text>", every other step the
// writer's own "<system text>: <path>".

#include <cstring>
#include <string>

#include "base/atomic_file.h"

namespace update::detail {

inline std::string write_error_text(const base::AtomicWriteError& e) {
  if (e.stage == base::AtomicWriteError::Stage::Rename) {
    return "failed to persist temporary file: " + std::string(std::strerror(e.os_error));
  }
  return e.message;
}

// The updater's files belong to the program alone: a link planted in a file's place
// is replaced, never written through.
inline constexpr base::AtomicWriteOptions kUpdaterFileWrite{".tmp", "", false, false};

}  // namespace update::detail
