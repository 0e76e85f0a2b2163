/*
 * Checks the rules behind the file dialogs without opening one: how a filter is cleaned or
 * refused, what each purpose asks for, which names are proposed and how an opened path is told
 * apart as project or audio. Filters come from FileFilter::create, which answers with a filter or
 * a typed error. The dialog requests build on the same path rules that the stem tests check on
 * their own. Nearly every test is a table of inputs and expected results, so a new rule usually
 * means a new row.
 */
#include "shell/picker/file_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nattle::picker {
namespace {

using Kind = FilterError::Kind;

std::expected<FileFilter, FilterError> filter_of(std::string_view label,
                                                 std::vector<std::string_view> extensions) {
  return FileFilter::create(label, extensions);
}

// Blanks and leading dots are cut and letters lowered before duplicates are dropped, so the first
// three entries all end up as wav. Digits, hyphens and underscores are allowed inside an
// extension.
TEST(FilePicker, NormalisesExtensionsToOneSortedList) {
  const auto filter = filter_of("  Audio ", {" .WAV", "..wav", "wav", "Flac", "ogg-x_1"});
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->label, "Audio");
  EXPECT_EQ(filter->extensions, (std::vector<std::string>{"flac", "ogg-x_1", "wav"}));
}

TEST(FilePicker, RefusesBadFiltersWithTheCallersText) {
  struct Case {
    std::string_view label;
    std::vector<std::string_view> extensions;
    FilterError error;
  };
  // The error carries the extension as the caller typed it, blanks and capitals included, not the
  // cleaned form. Three dots fail because nothing is left once they are cut, and tar.gz because of
  // its inner dot. No-break and ideographic spaces count as blanks, so a label made of them is
  // empty.
  const Case cases[] = {
      {"Audio", {"wav", "w v"}, {Kind::InvalidExtension, "w v"}},
      {"Audio", {"?"}, {Kind::InvalidExtension, "?"}},
      {"Audio", {"..."}, {Kind::InvalidExtension, "..."}},
      {"Audio", {" .W?V "}, {Kind::InvalidExtension, " .W?V "}},
      {"Audio", {"tar.gz"}, {Kind::InvalidExtension, "tar.gz"}},
      {"Audio", {}, {Kind::EmptyExtensions, {}}},
      {"   ", {"wav"}, {Kind::EmptyLabel, {}}},
      {"\u00A0\u3000", {"wav"}, {Kind::EmptyLabel, {}}},
  };
  for (const Case& c : cases) {
    const auto filter = filter_of(c.label, c.extensions);
    ASSERT_FALSE(filter) << c.label;
    EXPECT_EQ(filter.error(), c.error) << c.label;
  }
}

TEST(FilePicker, BuildsEachPurposesDialog) {
  struct Case {
    DialogPurpose purpose;
    std::string_view title;
    std::vector<std::string> extensions;
    std::optional<std::string> default_name;
  };
  const std::vector<std::string> audio = {"aif", "aiff", "flac", "m4a", "mp3", "ogg", "wav"};
  const Case cases[] = {
      {DialogPurpose::ExportInt16, "Export", {"wav"}, "/m/mix.final - Nattle.wav"},
      {DialogPurpose::ExportFloat, "Export", {"wav"}, "/m/mix.final - Nattle.wav"},
      {DialogPurpose::OpenAudio, "Open audio", audio, {}},
      {DialogPurpose::OpenProject, "Open project", {"ntlproject"}, {}},
      {DialogPurpose::SaveProject, "Save project", {"ntlproject"}, "mix.final.ntlproject"},
      {DialogPurpose::Reference, "Reference", audio, {}},
      {DialogPurpose::LoadPreset, "Load preset", {"nattle"}, {}},
      {DialogPurpose::SavePreset, "Save preset", {"nattle"}, "Nattle.nattle"},
  };
  // The source has two dots to show that only the last extension goes: mix.final stays whole.
  // Export proposes a full path beside the source, while saving a project proposes a bare name.
  const PickerPaths paths{std::filesystem::path("/m/mix.final.wav"), std::nullopt};
  for (const Case& c : cases) {
    EXPECT_EQ(purpose_title(c.purpose), c.title);
    const FileDialogRequest request = dialog_for_purpose(c.purpose, c.title, paths);
    EXPECT_EQ(request.title, std::optional<std::string>(c.title));
    EXPECT_EQ(request.filter.label, c.title);
    EXPECT_EQ(request.filter.extensions, c.extensions) << c.title;
    EXPECT_EQ(request.default_name, c.default_name) << c.title;
    // A default name and a save dialog go together; the open purposes have neither.
    EXPECT_EQ(request.is_save(), c.default_name.has_value());
  }
}

TEST(FilePicker, ProposesDefaultStems) {
  using Path = std::optional<std::filesystem::path>;
  struct Case {
    Path source;
    Path project;
    std::string export_stem;
    std::string project_stem;
  };
  // The project stem tries the project's name, then the source's, then Nattle, passing over a name
  // that is not UTF-8. The export stem ignores the project and keeps the source's folder, and it
  // keeps a byte such as \xFF as it is.
  const Case cases[] = {
      {"/m/mix.final.wav", {}, "/m/mix.final", "mix.final"},
      {"/audio/Song.flac", {}, "/audio/Song", "Song"},
      {"/m/mix", {}, "Nattle", "mix"},
      {"/a.b/song", {}, "/a.b/song", "song"},
      {{}, {}, "Nattle", "Nattle"},
      {"/audio/Song.flac", "/p/Live.ntlproject", "/audio/Song", "Live"},
      {"/audio/Song.flac", "/p/\xFF.ntlproject", "/audio/Song", "Song"},
      {"/audio/\xFF.flac", {}, "/audio/\xFF", "Nattle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(export_stem(c.source), c.export_stem);
    EXPECT_EQ(save_project_stem({c.source, c.project}), c.project_stem);
  }
}

// The ending is matched without regard to case, on the last path component only, and needs a name
// before it. A bare .ntlproject is therefore no project, nor is a song inside a bundle's folder.
TEST(FilePicker, TellsProjectBundlesByTheirName) {
  struct Case {
    std::string_view path;
    bool project;
  };
  const Case cases[] = {
      {"Song.NTLPROJECT", true},   {"/x/Live.ntlproject", true},  {"ntlproject", false},
      {".ntlproject", false},      {"/x.ntlproject/song", false}, {"song.ntlproject.wav", false},
      {"song.ntlprojects", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_project_path(c.path), c.project) << c.path;
    // The open request must follow the same rule as is_project_path and hand the path on
    // unchanged.
    EXPECT_EQ(open_request_for_path(c.path).kind,
              c.project ? OpenRequest::Kind::Project : OpenRequest::Kind::Audio);
    EXPECT_EQ(open_request_for_path(c.path).path, std::filesystem::path(c.path));
  }
}

}  // namespace
}  // namespace nattle::picker
