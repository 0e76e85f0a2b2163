#pragma once
// OutputFile: the one road by which a pitch-engine export reaches the disk.
// The bytes go to a hidden ".output-XXXXXX.part" beside the destination, which
// becomes the destination only at commit; until then a reader sees the old
// file or nothing, and any failure removes the temporary. Without overwrite an
// existing destination is refused both before anything is written and at the
// rename itself, so a file that appears meanwhile is never replaced.
// [worker, blocking I/O]

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "ludmark/api/engine_error.h"

namespace ludmark {

class OutputFile {
 public:
  // Fills the temporary, which exists empty when it is called; it may open and
  // write it by name but never rename or remove it. An error ends the write.
  using Writer = std::function<std::optional<EngineError>(const std::filesystem::path& temporary)>;

  // The pre-check, as Io with the system's code: a destination without a file
  // name EINVAL; the folder not made canonical, its errno. With overwrite a
  // folder in the destination's place EISDIR, a file without any write bit
  // (root ignores permissions, so the mode is read) EACCES; without overwrite
  // any existing entry EEXIST. A missing destination is fine.
  static std::expected<OutputFile, EngineError> create(const std::filesystem::path& destination,
                                                       bool overwrite);

  // The canonical folder joined with the destination's file name.
  const std::filesystem::path& path() const noexcept { return path_; }

  // Runs `write` on the temporary, then commits: flush to disk, the pre-check
  // again, and the rename over the destination (replacing only with
  // overwrite). The writer's error is returned unchanged, the file steps' as
  // Io; the temporary never stays behind.
  std::expected<void, EngineError> write_and_commit(const Writer& write) const;

 private:
  OutputFile(std::filesystem::path path, bool overwrite)
      : path_(std::move(path)), overwrite_(overwrite) {}
  std::filesystem::path path_;
  bool overwrite_ = false;
};

}  // namespace ludmark
