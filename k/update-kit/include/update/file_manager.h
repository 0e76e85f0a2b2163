#pragma once
// Showing a file to the user in their file manager: the desktop's file manager
// service is asked over D-Bus to show the file selected in its folder (dbus-send,
// FileManager1.ShowItems); when no such service answers, the folder is opened with
// xdg-open. Paths travel only as arguments, never through a shell's text.
// [ui thread: waits at most about two seconds for the service's answer]

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace update {

// "file://" and the absolute path, every byte but letters, digits, "-._~" and "/"
// percent-encoded (so a comma cannot split dbus-send's array argument).
std::string file_uri(const std::filesystem::path& absolute_path);

// Success once the file manager was asked; otherwise a text saying why not.
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& file);

}  // namespace update
