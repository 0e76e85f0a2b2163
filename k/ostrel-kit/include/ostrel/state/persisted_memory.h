#pragma once
// The least memory an editor keeps across runs: named text lists and flags, read once
// per toolkit context from one JSON file and written back whole, atomically. The
// toolkit's own memory is never persisted; this store is for the few things a product
// must remember (recent projects, a welcome seen). [ui thread]

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"

namespace ui {
class Context;
}

namespace ostrel {

class PersistedMemory {
 public:
  // The store in `file`; a missing, unreadable or malformed file, one above 1 MiB or
  // anything but a regular file reads as empty, without waiting on a FIFO.
  static PersistedMemory load(std::filesystem::path file);
  // $XDG_CONFIG_HOME/<product>/<name>, else ~/.config/<product>/<name>; none when
  // neither folder is known.
  static std::optional<std::filesystem::path> config_file(std::string_view product,
                                                          std::string_view name);

  // Empty for a key never set.
  std::vector<std::string> text_list(std::string_view key) const;
  std::optional<bool> flag(std::string_view key) const;
  void set_text_list(std::string_view key, std::vector<std::string> texts);
  void set_flag(std::string_view key, bool value);
  // Writes every entry to the file (its folder made first). [blocking I/O]
  std::expected<void, base::AtomicWriteError> save() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::map<std::string, std::vector<std::string>, std::less<>> lists_;
  std::map<std::string, bool, std::less<>> flags_;
};

// The context's store of `file`, loaded on the first call in that context; a later call
// with another file loads that one instead.
PersistedMemory& persisted_memory(ui::Context& ctx, const std::filesystem::path& file);

}  // namespace ostrel
