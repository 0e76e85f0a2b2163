/*
 * Builds the error values that project operations return and turns them into readable text. Each
 * factory makes an error of one kind and fills in the fields that the kind's text draws on,
 * leaving the rest at their defaults. The text is composed on demand from those fields, and the
 * free function, the stream operator and equality all go through that same step. A new kind
 * therefore needs a case in the text switch and an entry in the name table.
 */
#include "ludmark/domain/project_error.h"

#include <fmt/format.h>

#include <system_error>

namespace ludmark {

std::string debug_text(Revision revision) {
  return fmt::format("Revision({})", revision.value);
}

ProjectError ProjectError::invalid(std::string text) {
  ProjectError e;
  e.kind = Kind::Invalid;
  e.message = std::move(text);
  return e;
}
// Borrows invalid() to store the message and then overwrites the kind, so the "invalid project"
// prefix never shows: the prefix is chosen from the kind when text() runs.
ProjectError ProjectError::missing(std::string text) {
  ProjectError e = invalid(std::move(text));
  e.kind = Kind::Missing;
  return e;
}
// The argument order matters, since both have the same type. With expected 3 and actual 5 the text
// reads "project edit expected revision Revision(3), current revision is Revision(5)".
ProjectError ProjectError::revision(Revision expected, Revision actual) {
  ProjectError e = of(Kind::Revision);
  e.expected = expected;
  e.actual = actual;
  return e;
}
// Enough by itself for kinds whose text is fixed, such as NothingToUndo. Other factories call it
// first and then add their payload.
ProjectError ProjectError::of(Kind kind) {
  ProjectError e;
  e.kind = kind;
  return e;
}
ProjectError ProjectError::file_changed(std::string path) {
  ProjectError e = of(Kind::FileChanged);
  e.path = std::move(path);
  return e;
}
ProjectError ProjectError::asset_missing(AssetId asset, std::string path) {
  ProjectError e = of(Kind::AssetMissing);
  e.asset = asset;
  e.path = std::move(path);
  return e;
}
ProjectError ProjectError::asset_changed(std::string path) {
  ProjectError e = of(Kind::AssetChanged);
  e.path = std::move(path);
  return e;
}
// The code is turned into the system's message here and the number itself is not kept.
ProjectError ProjectError::io(int os_error) {
  return io_message(std::system_category().message(os_error));
}
// The text for this kind is the message alone, with no prefix, so the caller has to pass wording
// that can stand by itself.
ProjectError ProjectError::io_message(std::string text) {
  ProjectError e = of(Kind::Io);
  e.message = std::move(text);
  return e;
}
// The from() overloads choose the kind by the type of the foreign error, and each one fills the
// single payload that belongs to that kind.
ProjectError ProjectError::from(ForeignError bundle) {
  ProjectError e = of(Kind::Bundle);
  e.bundle = std::move(bundle);
  return e;
}
ProjectError ProjectError::from(base::json::JsonError json) {
  ProjectError e = of(Kind::Json);
  e.json = std::move(json);
  return e;
}
ProjectError ProjectError::from(codec::AudioDecodeError audio) {
  ProjectError e = of(Kind::Audio);
  e.audio = std::move(audio);
  return e;
}

std::string ProjectError::text() const {
  switch (kind) {
    case Kind::Invalid:
      return "invalid project: " + message;
    case Kind::Missing:
      return "project object does not exist: " + message;
    case Kind::Revision:
      return fmt::format("project edit expected revision {}, current revision is {}",
                         debug_text(expected), debug_text(actual));
    case Kind::RevisionExhausted:
      return "project revision range exhausted";
    case Kind::NothingToUndo:
      return "nothing to undo";
    case Kind::NothingToRedo:
      return "nothing to redo";
    case Kind::SaveDestination:
      return "project needs a save destination";
    case Kind::FileChanged:
      return fmt::format("project file at {} changed after it was opened", path);
    case Kind::AssetMissing:
      return fmt::format("audio asset {} is missing at {}", base::to_string(asset.uuid), path);
    case Kind::AssetChanged:
      return "audio asset bytes differ from the recorded identity at " + path;
    case Kind::Cancelled:
      return "project operation cancelled";
    case Kind::StaleRecovery:
      return "the recovery file does not contain newer edits for this project";
    case Kind::RecoveryRequired:
      return "use recovery to open an autosave file";
    case Kind::Io:
      return message;
    // The payload may be empty, for instance when the error came from of(Kind::Bundle), so this
    // case and the two below give an empty string instead of dereferencing nothing.
    case Kind::Bundle:
      return bundle ? bundle->text : std::string();
    case Kind::Json:
      return json ? json->text() : std::string();
    case Kind::Audio:
      return audio ? audio->message() : std::string();
  }
  // Reached only when the kind holds a value that none of the cases names.
  return {};
}

// The json and audio payloads are not compared directly; they count only through the text they
// produce. Kinds are equal by the time the texts are built, so both texts come from the same case,
// and the costlier comparison runs last.
bool operator==(const ProjectError& a, const ProjectError& b) {
  return a.kind == b.kind && a.message == b.message && a.path == b.path && a.asset == b.asset &&
         a.expected == b.expected && a.actual == b.actual && a.bundle == b.bundle &&
         a.text() == b.text();
}

std::string error_text(const ProjectError& e) {
  return e.text();
}

// The enumerator's numeric value is the index, so the names must stay in the order in which Kind
// declares them.
std::string_view debug_name(ProjectError::Kind kind) noexcept {
  static constexpr std::string_view kNames[] = {"Invalid",
                                                "Missing",
                                                "Revision",
                                                "RevisionExhausted",
                                                "NothingToUndo",
                                                "NothingToRedo",
                                                "SaveDestination",
                                                "FileChanged",
                                                "AssetMissing",
                                                "AssetChanged",
                                                "Cancelled",
                                                "StaleRecovery",
                                                "RecoveryRequired",
                                                "Io",
                                                "Bundle",
                                                "Json",
                                                "Audio"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::ostream& operator<<(std::ostream& os, const ProjectError& e) {
  return os << debug_name(e.kind) << "(" << e.text() << ")";
}

}  // namespace ludmark
