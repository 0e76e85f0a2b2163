/*
 * Remembers lists of texts and flags between runs in one JSON file. Loading keeps whatever has the
 * expected type and starts empty when the file gives nothing; the setters change only the object,
 * and a change reaches the disk when save() is called. One instance lives in each context's memory
 * and is replaced when another path is asked for.
 */
#include "ostrel/state/persisted_memory.h"

#include <nlohmann/json.hpp>

#include "base/read_file.h"
#include "base/user_dirs.h"
#include "base/utf8.h"
#include "ui/context.h"

namespace ostrel {
namespace {

constexpr std::string_view kListsField = "lists";
constexpr std::string_view kFlagsField = "flags";

// The editor opens on the ui thread: a FIFO, a device or a folder in the file's
// place, or a giant file, must not stop or exhaust it; each reads as no memory.
constexpr std::uint64_t kMaxMemoryBytes = 1 << 20;

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  auto text = base::read_regular_file(file, {.max_bytes = kMaxMemoryBytes});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Only texts are kept in a list: anything else in the file is left out.
std::vector<std::string> texts_of(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& item : array) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

// A missing, oversized or unparsable file gives an empty memory that still knows its path, so a
// later save() writes there.
PersistedMemory PersistedMemory::load(std::filesystem::path file) {
  PersistedMemory memory;
  memory.file_ = std::move(file);
  const auto text = read_whole(memory.file_);
  if (!text) return memory;
  // With exceptions turned off, bad JSON gives a discarded value, which is no object and so ends
  // at the next test.
  const nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
  if (!root.is_object()) return memory;
  if (const auto lists = root.find(kListsField); lists != root.end() && lists->is_object()) {
    // A value that is not an array still enters its key, with an empty list.
    for (const auto& [key, value] : lists->items()) memory.lists_[key] = texts_of(value);
  }
  if (const auto flags = root.find(kFlagsField); flags != root.end() && flags->is_object()) {
    for (const auto& [key, value] : flags->items()) {
      if (value.is_boolean()) memory.flags_[key] = value.get<bool>();
    }
  }
  return memory;
}

std::optional<std::filesystem::path> PersistedMemory::config_file(std::string_view product,
                                                                  std::string_view name) {
  const auto base = base::xdg_base_dir("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / std::filesystem::path(std::string(product)) /
         std::filesystem::path(std::string(name));
}

// An unknown key and an empty list read alike here, while flag() tells a missing key from a false
// one.
std::vector<std::string> PersistedMemory::text_list(std::string_view key) const {
  const auto found = lists_.find(key);
  return found == lists_.end() ? std::vector<std::string>{} : found->second;
}

std::optional<bool> PersistedMemory::flag(std::string_view key) const {
  const auto found = flags_.find(key);
  if (found == flags_.end()) return std::nullopt;
  return found->second;
}

void PersistedMemory::set_text_list(std::string_view key, std::vector<std::string> texts) {
  lists_[std::string(key)] = std::move(texts);
}

void PersistedMemory::set_flag(std::string_view key, bool value) {
  flags_[std::string(key)] = value;
}

std::expected<void, base::AtomicWriteError> PersistedMemory::save() const {
  // Each inner pair starts with a string, so nlohmann builds an object from the braces and not an
  // array.
  nlohmann::json root = {{kListsField, nlohmann::json::object()},
                         {kFlagsField, nlohmann::json::object()}};
  for (const auto& [key, texts] : lists_) {
    nlohmann::json array = nlohmann::json::array();
    // JSON holds only UTF-8 text; a text that is not is not remembered.
    for (const auto& text : texts) {
      if (base::is_valid_utf8(text)) array.push_back(text);
    }
    root[kListsField][key] = std::move(array);
  }
  for (const auto& [key, value] : flags_) root[kFlagsField][key] = value;
  base::AtomicWriteOptions options;
  options.create_folders = true;
  return base::write_file_atomically(file_, root.dump(2) + "\n", options);
}

PersistedMemory& persisted_memory(ui::Context& ctx, const std::filesystem::path& file) {
  auto& slot = ctx.memory().singleton<std::optional<PersistedMemory>>();
  // Asking for another path drops changes not yet saved and overwrites the object that earlier
  // returned references point to.
  if (!slot || slot->file() != file) slot = PersistedMemory::load(file);
  return *slot;
}

}  // namespace ostrel
