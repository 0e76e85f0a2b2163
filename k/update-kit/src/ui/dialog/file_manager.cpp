/*
 * Shows a file in the desktop's file manager, first by a D-Bus call that selects the file, then by
 * opening its folder with xdg-open. Both ways run as child processes, and a helper that cannot
 * start counts the same as one that exits with an error.
 */
#include "update/file_manager.h"

#include <fmt/format.h>

#include "base/child_process.h"

namespace update {
namespace {

// Opens the folder in the background: xdg-open may wait for the program it starts.
// The folder arrives as the script's first argument.
constexpr std::string_view kOpenFolderScript =
    "command -v xdg-open >/dev/null || exit 127; xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::string file_uri(const std::filesystem::path& absolute_path) {
  std::string uri = "file://";
  for (const unsigned char c : absolute_path.native()) {
    if (unreserved(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec) return std::unexpected(ec.message());
  const auto asked = base::run_child(base::ChildSpec{
      .program = "dbus-send",
      .search_path = true,
      .arguments = {"--session", "--print-reply", "--reply-timeout=2000",
                    "--dest=org.freedesktop.FileManager1", "--type=method_call",
                    "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
                    "array:string:" + file_uri(absolute), "string:"},
      .quiet = true});
  // With --print-reply dbus-send waits for the answer, so status 0 means that the call was
  // answered without an error.
  if (asked && *asked == 0) return {};

  const auto opened = base::run_child(base::ChildSpec{
      .program = "/bin/sh",
      .arguments = {"-c", std::string(kOpenFolderScript), "sh", absolute.parent_path().string()},
      .quiet = true});
  // The script leaves xdg-open in the background, so 0 says that it was found, not that a folder
  // appeared.
  if (opened && *opened == 0) return {};
  return std::unexpected(fmt::format("No file manager could show {}.", absolute.string()));
}

}  // namespace update
