/*
 * Turns a dialog purpose into a finished request. dialog_for_purpose makes a default name for the
 * purposes that save, looks up the fixed extensions and passes both on with the translated title;
 * FileFilter::create then checks and normalises them. The default name is what marks a request as
 * a save, so the open purposes must leave it unset. The path helpers work on the text of a path
 * alone and do not look at the disk, and no state is kept between calls.
 */
#include "shell/picker/file_picker.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/invariant.h"
#include "base/utf8.h"

namespace nattle::picker {
namespace {

constexpr std::string_view kFallbackStem = "Nattle";
constexpr std::string_view kExportSuffix = " - Nattle.wav";
constexpr std::string_view kProjectExtension = "ntlproject";
constexpr std::string_view kPresetDefaultName = "Nattle.nattle";

constexpr std::array<std::string_view, 7> kAudioExtensions = {"wav", "aif", "aiff", "flac",
                                                              "mp3", "ogg", "m4a"};
constexpr std::array<std::string_view, 1> kWavExtension = {"wav"};
constexpr std::array<std::string_view, 1> kProjectExtensions = {kProjectExtension};
constexpr std::array<std::string_view, 1> kPresetExtensions = {"nattle"};

bool is_extension_char(char c) noexcept {
  const char lower = base::ascii_lower(c);
  return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// " .WAV" becomes "wav". Only leading dots are cut, so "tar.gz" and "*.wav" are refused for the
// character left inside, and "..." is refused as empty.
std::optional<std::string> normalise_extension(std::string_view raw) {
  std::string_view text = base::trim_white_space(raw);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, is_extension_char)) return std::nullopt;
  return base::ascii_lower(text);
}

bool is_export(DialogPurpose purpose) noexcept {
  return purpose == DialogPurpose::ExportInt16 || purpose == DialogPurpose::ExportInt24 ||
         purpose == DialogPurpose::ExportFloat;
}

// An empty stem or one that is not UTF-8 counts as missing, which sends the caller on to its next
// choice of name.
std::optional<std::string> text_stem(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::string stem = path->stem().string();
  if (stem.empty() || !base::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

}  // namespace

std::expected<FileFilter, FilterError> FileFilter::create(
    std::string_view label, std::span<const std::string_view> extensions) {
  const std::string_view trimmed = base::trim_white_space(label);
  // The label is checked first, so a blank label is the error reported even when the extensions
  // are bad too.
  if (trimmed.empty()) return std::unexpected(FilterError{FilterError::Kind::EmptyLabel, {}});
  FileFilter filter{std::string(trimmed), {}};
  for (const std::string_view raw : extensions) {
    std::optional<std::string> ext = normalise_extension(raw);
    // One bad extension refuses the whole filter; it is not skipped.
    if (!ext)
      return std::unexpected(FilterError{FilterError::Kind::InvalidExtension, std::string(raw)});
    filter.extensions.push_back(std::move(*ext));
  }
  // unique drops only neighbouring repeats, so the sort must come first: "wav", ".WAV", "aif" end
  // as "aif", "wav".
  std::ranges::sort(filter.extensions);
  const auto [first, last] = std::ranges::unique(filter.extensions);
  filter.extensions.erase(first, last);
  // Reached with nothing only when the caller gave no extensions, since a bad one has already
  // returned.
  if (filter.extensions.empty())
    return std::unexpected(FilterError{FilterError::Kind::EmptyExtensions, {}});
  return filter;
}

FileDialogRequest build_file_dialog(std::string_view title,
                                    std::span<const std::string_view> extensions,
                                    std::optional<std::string_view> default_name) {
  std::expected<FileFilter, FilterError> filter = FileFilter::create(title, extensions);
  if (!filter) base::fail_invariant("validated product extensions");
  FileDialogRequest request{{}, std::move(*filter), {}};
  const std::string_view trimmed = base::trim_white_space(title);
  if (!trimmed.empty()) request.title = std::string(trimmed);
  if (default_name) request.default_name = std::string(*default_name);
  return request;
}

std::string_view purpose_title(DialogPurpose purpose) noexcept {
  switch (purpose) {
    case DialogPurpose::ExportInt16:
    case DialogPurpose::ExportInt24:
    case DialogPurpose::ExportFloat:
      return "Export";
    case DialogPurpose::OpenAudio:
      return "Open audio";
    case DialogPurpose::OpenProject:
      return "Open project";
    case DialogPurpose::SaveProject:
      return "Save project";
    case DialogPurpose::Reference:
      return "Reference";
    case DialogPurpose::LoadPreset:
      return "Load preset";
    case DialogPurpose::SavePreset:
      return "Save preset";
  }
  // Only a value outside the enumerators gets here: each named purpose returns above.
  base::fail_invariant("dialog purpose");
}

// The spans point at constants of this file, so they stay valid for the whole run.
std::span<const std::string_view> purpose_extensions(DialogPurpose purpose) noexcept {
  if (is_export(purpose)) return kWavExtension;
  switch (purpose) {
    case DialogPurpose::OpenAudio:
    case DialogPurpose::Reference:
      return kAudioExtensions;
    case DialogPurpose::OpenProject:
    case DialogPurpose::SaveProject:
      return kProjectExtensions;
    // LoadPreset and SavePreset land here, and so would a new purpose that gets no case of its
    // own.
    default:
      return kPresetExtensions;
  }
}

FileDialogRequest dialog_for_purpose(DialogPurpose purpose, std::string_view translated_title,
                                     const PickerPaths& paths) {
  std::optional<std::string> name;
  // The folders stay in the name: "/music/song.flac" offers "/music/song - Nattle.wav".
  if (is_export(purpose)) name = export_stem(paths.source) + std::string(kExportSuffix);
  if (purpose == DialogPurpose::SaveProject)
    name = save_project_stem(paths) + "." + std::string(kProjectExtension);
  if (purpose == DialogPurpose::SavePreset) name = std::string(kPresetDefaultName);
  return build_file_dialog(translated_title, purpose_extensions(purpose), name);
}

std::string export_stem(const std::optional<std::filesystem::path>& source) {
  if (!source) return std::string(kFallbackStem);
  const std::string text = source->string();
  // Without a dot anywhere in the path the fallback is used, so "/music/song" gives "Nattle".
  if (text.find('.') == std::string::npos) return std::string(kFallbackStem);
  // Only the file name's extension is cut: a dot in a folder name stays, so
  // "/a.b/song" keeps its whole path.
  const std::size_t name_start = text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1;
  // In "/a.b/song.wav" the name starts at 5 and the last dot is at 9, which leaves "/a.b/song". In
  // "/a.b/song" the last dot is at 2, before the name, so nothing is cut.
  const std::size_t dot = text.rfind('.');
  if (dot < name_start) return text;
  return text.substr(0, dot);
}

std::string save_project_stem(const PickerPaths& paths) {
  // The project's own name comes first, so saving again offers the name it already has.
  if (std::optional<std::string> stem = text_stem(paths.project)) return *stem;
  return text_stem(paths.source).value_or(std::string(kFallbackStem));
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  // Searching the file name alone keeps a dot in a folder from counting. "a.tar.gz" gives "gz",
  // and "song." gives an empty extension, which is not the same as none.
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_project_path(const std::filesystem::path& path) {
  const std::optional<std::string> ext = file_extension(path);
  return ext && base::ascii_iequals(*ext, kProjectExtension);
}

OpenRequest open_request_for_path(const std::filesystem::path& path) {
  // Whatever is not named as a project goes out as audio, a path without an extension included.
  return {is_project_path(path) ? OpenRequest::Kind::Project : OpenRequest::Kind::Audio, path};
}

}  // namespace nattle::picker
