#pragma once
// "My presets": the user's own sounds, one small "ntlvoice" bundle per preset in
// a folder shared by every instance on the machine, named by the preset's id (a
// random UUID) and carrying a fresh revision on every write. One thread per
// plug-in instance, "Nattle presets", answers one request at a time with the
// refreshed list; writers in every process take the exclusive, non-waiting lock
// on ".library.lock" in the folder, so two mutations never interleave.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/bounded_channel.h"
#include "base/uuid.h"
#include "fx/mixbus/patch.h"
#include "nattle/api/engine_error.h"
#include "nattle/api/program_editor.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

// A listed preset is addressed by its id and the revision it was listed with;
// a request whose revision no longer matches the file is a Conflict.
struct PresetKey {
  base::Uuid id;
  base::Uuid revision;
  friend bool operator==(const PresetKey&, const PresetKey&) = default;
};

struct LibraryEntry {
  std::string name;
  fx::mixbus::Patch patch;  // Input 0 dB, Bypass off
  base::Uuid id;
  base::Uuid revision;

  PresetKey key() const noexcept { return {id, revision}; }
  // Whether `patch`, with Input 0 dB and Bypass off, is this preset's sound.
  bool matches(const fx::mixbus::Patch& patch) const noexcept;
};

const LibraryEntry* find_entry(const std::vector<LibraryEntry>& entries, const PresetKey& key);

namespace library_requests {
struct List {};
struct Save {
  std::string name;
};
struct Rename {
  std::string name;
  PresetKey key;
};
// The stored name stays; the sound becomes the heard patch sent with it.
struct Overwrite {
  PresetKey key;
};
struct Delete {
  PresetKey key;
};
}  // namespace library_requests

using LibraryRequest =
    std::variant<library_requests::List, library_requests::Save, library_requests::Rename,
                 library_requests::Overwrite, library_requests::Delete>;

struct LibraryListing {
  std::vector<LibraryEntry> entries;  // by lower-case name, stable
  std::size_t rejected = 0;           // files that look like presets but are not
  std::optional<PresetKey> written;   // Save, Rename, Overwrite: the entry written
};

// Write, PresetName, Duplicate, Conflict, Preset or Busy on failure.
using LibraryReply = std::expected<LibraryListing, FailureKind>;

// 1 to 56 Unicode scalar values of UTF-8, no white space at either end, none of
// U+0000..U+001F, U+007F..U+009F, U+2028..U+202E, U+2066..U+2069. [any thread]
bool is_valid_preset_name(std::string_view name);
// The Unicode lower-case form two names are compared by. [any thread]
std::string preset_name_key(std::string_view name);

// An I/O failure of the library's setup, with its message.
struct PresetFolderError {
  std::errc code;
  std::string message;  // "data directory", "preset directory"
};

// $XDG_CONFIG_HOME (else ~/.config) + "Orvath Software/Nattle/Presets".
std::expected<std::filesystem::path, PresetFolderError> preset_folder();

// Handles one request on the calling thread (what the worker does). [worker]
LibraryReply handle_library_request(const std::filesystem::path& folder,
                                    const LibraryRequest& request, const fx::mixbus::Patch& heard);

class PresetLibrary {
 public:
  // A relative folder is invalid input "preset directory"; nothing is created
  // until the first request that writes. [ui thread]
  static std::expected<PresetLibrary, PresetFolderError> start(std::filesystem::path folder,
                                                               ProgressCell::Notifier notifier);
  PresetLibrary(PresetLibrary&&) noexcept = default;
  PresetLibrary& operator=(PresetLibrary&&) noexcept;
  ~PresetLibrary();  // closes the channel and joins after the request in hand

  // Busy while a reply is pending or when the worker has gone. [ui thread]
  std::expected<void, FailureKind> send(LibraryRequest request, const ProgramEditor& editor);
  // Nothing until the reply arrives; Busy when the worker ended with one pending.
  // [ui thread]
  std::optional<LibraryReply> poll();
  bool pending() const noexcept { return pending_; }

 private:
  struct Message {
    LibraryRequest request;
    fx::mixbus::Patch heard;
  };
  PresetLibrary() = default;
  void stop() noexcept;

  base::Sender<Message> requests_;
  base::Receiver<LibraryReply> replies_;
  std::thread thread_;
  bool pending_ = false;
};

}  // namespace nattle
