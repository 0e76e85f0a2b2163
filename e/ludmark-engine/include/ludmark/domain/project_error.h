#pragma once
// ProjectError: the error value of every operation on the pitch project (asset
// links, identity and clip rules, the editing session, edits and change
// tracking). One kind per case, in this order; each shows a fixed text or the
// text of the error it carries. [any thread]

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/json_error.h"
#include "codec/audio_decode_error.h"
#include "ludmark/domain/identifiers.h"

namespace ludmark {

// A project revision number; printed "Revision(12)" in messages.
struct Revision {
  std::uint64_t value = 0;
  friend constexpr auto operator<=>(Revision, Revision) = default;
};
std::string debug_text(Revision revision);

// An error of a library the engine does not link yet (the project bundle): its
// case name and display text, carried, shown and compared only.
struct ForeignError {
  std::string kind;
  std::string text;
  friend bool operator==(const ForeignError&, const ForeignError&) = default;
};

struct ProjectError {
  enum class Kind : std::uint8_t {
    Invalid,            // "invalid project: {message}"
    Missing,            // "project object does not exist: {message}"
    Revision,           // expected, actual
    RevisionExhausted,  // "project revision range exhausted"
    NothingToUndo,
    NothingToRedo,
    SaveDestination,
    FileChanged,   // path
    AssetMissing,  // asset, path
    AssetChanged,  // path
    Cancelled,
    StaleRecovery,
    RecoveryRequired,
    Io,      // message: the system's text
    Bundle,  // bundle
    Json,    // json
    Audio,   // audio
  };

  Kind kind = Kind::Invalid;
  std::string message;  // Invalid, Missing, Io
  std::string path;     // FileChanged, AssetMissing, AssetChanged
  AssetId asset;        // AssetMissing
  Revision expected;    // Revision
  Revision actual;
  std::optional<ForeignError> bundle;
  std::optional<base::json::JsonError> json;
  std::optional<codec::AudioDecodeError> audio;

  static ProjectError invalid(std::string text);
  static ProjectError missing(std::string text);
  static ProjectError revision(Revision expected, Revision actual);
  static ProjectError of(Kind kind);  // a case without payload
  static ProjectError file_changed(std::string path);
  static ProjectError asset_missing(AssetId asset, std::string path);
  static ProjectError asset_changed(std::string path);
  static ProjectError cancelled() { return of(Kind::Cancelled); }
  // The system's text for `os_error` (an errno value).
  static ProjectError io(int os_error);
  static ProjectError io_message(std::string text);
  static ProjectError from(ForeignError bundle);
  static ProjectError from(base::json::JsonError json);
  static ProjectError from(codec::AudioDecodeError audio);

  // The display text.
  std::string text() const;
  // Same case and same payload (carried errors compared by their texts).
  friend bool operator==(const ProjectError& a, const ProjectError& b);
};

std::string error_text(const ProjectError& e);
std::string_view debug_name(ProjectError::Kind kind) noexcept;
std::ostream& operator<<(std::ostream& os, const ProjectError& e);

}  // namespace ludmark
