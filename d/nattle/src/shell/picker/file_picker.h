#pragma once
// Every native open or save dialog of the editor comes from one small table of
// dialog purposes, so that each dialog's title, its one file-type filter and its
// default file name are decided in one place; beside it, the test that tells a
// project bundle from an audio file by its name. [any thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nattle::picker {

// Why a dialog is opened; it comes back with the chosen path.
enum class DialogPurpose : std::uint8_t {
  ExportInt16 = 0,
  ExportInt24 = 1,
  ExportFloat = 2,
  OpenAudio = 3,
  OpenProject = 4,
  SaveProject = 5,
  Reference = 6,
  LoadPreset = 7,
  SavePreset = 8,
};
inline constexpr std::uint8_t kPurposeCount = 9;

// Why a filter is refused; InvalidExtension carries the caller's text unchanged.
struct FilterError {
  enum class Kind : std::uint8_t { EmptyLabel, EmptyExtensions, InvalidExtension };
  Kind kind = Kind::EmptyLabel;
  std::string extension;
  friend bool operator==(const FilterError&, const FilterError&) = default;
};

// A trimmed label and normalised extensions (lower case, no dot, sorted, unique).
struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;

  static std::expected<FileFilter, FilterError> create(
      std::string_view label, std::span<const std::string_view> extensions);
};

// One configured dialog: a save request has a default file name.
struct FileDialogRequest {
  std::optional<std::string> title;  // none when the given title was only white space
  FileFilter filter;
  std::optional<std::string> default_name;

  bool is_save() const noexcept { return default_name.has_value(); }
};

// `title` also labels the one filter. Refused fixed extensions abort.
FileDialogRequest build_file_dialog(std::string_view title,
                                    std::span<const std::string_view> extensions,
                                    std::optional<std::string_view> default_name);

// What the default names are made from: both paths may be absent.
struct PickerPaths {
  std::optional<std::filesystem::path> source;
  std::optional<std::filesystem::path> project;
};

// The English title of a purpose (the catalog key) and its extensions.
std::string_view purpose_title(DialogPurpose purpose) noexcept;
std::span<const std::string_view> purpose_extensions(DialogPurpose purpose) noexcept;

// The dialog of `purpose` under its translated title.
FileDialogRequest dialog_for_purpose(DialogPurpose purpose, std::string_view translated_title,
                                     const PickerPaths& paths);

// Export: the source path's text up to its last "." (folders kept), else "Nattle".
std::string export_stem(const std::optional<std::filesystem::path>& source);
// Save project: the project's file stem, else the source's, else "Nattle".
std::string save_project_stem(const PickerPaths& paths);

// The file name's extension: the text after its last "."; none when it has no
// ".", or only a leading one (".nattle" has none).
std::optional<std::string> file_extension(const std::filesystem::path& path);

// Whether the file name's extension is "ntlproject" in any ASCII case.
bool is_project_path(const std::filesystem::path& path);

struct OpenRequest {
  enum class Kind : std::uint8_t { Project, Audio };
  Kind kind = Kind::Audio;
  std::filesystem::path path;
};
OpenRequest open_request_for_path(const std::filesystem::path& path);

}  // namespace nattle::picker
