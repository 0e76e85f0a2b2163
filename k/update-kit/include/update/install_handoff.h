#pragma once
// The install hand-off: the installer never runs while the program does. After the
// user chose to install, the cached installer is verified once more and a hidden
// shell is started that waits until this process has exited, checks the installer's
// SHA-256 again and only then starts it. The program keeps running; quitting it is
// what releases the script.
//
// The script is a constant: the process id, the installer path and the digest reach
// it only through the three ORVATH_UPDATE_* variables of its environment, never
// through its text or its arguments. [worker]

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/records.h"

namespace update {

inline constexpr std::string_view kInstallerFailedVerificationText =
    "The saved installer failed verification.";
inline constexpr std::string_view kNoWindowsDirectoryText =
    "Windows system directory is unavailable.";

inline constexpr std::string_view kParentVariable = "ORVATH_UPDATE_PARENT";
inline constexpr std::string_view kInstallerVariable = "ORVATH_UPDATE_INSTALLER";
inline constexpr std::string_view kShaVariable = "ORVATH_UPDATE_SHA";

// The Linux script, run by /bin/sh -c. It starts the waiting part in the background
// and ends at once, so the program reaps its own child at once and leaves no zombie:
// the waiting part polls until the parent is gone, compares sha256sum's digest with
// the expected one (silently: a removed installer just ends it), makes the installer executable for
// its owner (cached files are 0600) and replaces itself with it.
inline constexpr std::string_view kShellHandoffScript =
    "(while kill -0 \"$ORVATH_UPDATE_PARENT\" 2>/dev/null; do sleep 0.2; done; "
    "[ \"$(sha256sum 2>/dev/null < \"$ORVATH_UPDATE_INSTALLER\" | cut -c1-64)\" = "
    "\"$ORVATH_UPDATE_SHA\" ] "
    "&& chmod u+x -- \"$ORVATH_UPDATE_INSTALLER\" && exec \"$ORVATH_UPDATE_INSTALLER\") &";

// The Windows build's script for Windows PowerShell (-NoProfile -NonInteractive
// -Command <script>, no console window), with the shell found under "SystemRoot".
inline constexpr std::string_view kPowerShellHandoffScript =
    "$ErrorActionPreference='Stop'; $p=Get-Process -Id ([int]$env:ORVATH_UPDATE_PARENT) "
    "-ErrorAction SilentlyContinue; if($p){$p.WaitForExit()}; if((Get-FileHash -LiteralPath "
    "$env:ORVATH_UPDATE_INSTALLER -Algorithm SHA256).Hash -ne $env:ORVATH_UPDATE_SHA){exit 1}; "
    "Start-Process -FilePath $env:ORVATH_UPDATE_INSTALLER";
inline constexpr std::string_view kPowerShellRelativePath =
    "System32/WindowsPowerShell/v1.0/powershell.exe";

// One process to start: the program, its arguments after the program name, and the
// variables added to the inherited environment.
struct HandoffCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// "SystemRoot" joined with the PowerShell path: one separator between them unless
// the first already ends in "\" or "/"; an empty value gives the relative part alone.
std::string windows_shell_path(std::string_view system_root);

// The Windows command; kNoWindowsDirectoryText without "SystemRoot".
std::expected<HandoffCommand, std::string> windows_handoff_command(
    std::optional<std::string_view> system_root, long parent_pid,
    const std::filesystem::path& installer, const Download& download);

// The Linux command: /bin/sh with -c and kShellHandoffScript.
HandoffCommand shell_handoff_command(long parent_pid, const std::filesystem::path& installer,
                                     const Download& download);

// Verifies the installer (a regular file of the record's size and SHA-256), then
// starts the waiting script for this process: in a session of its own, with the
// standard descriptors and none other, default signal handling and the three
// variables added. Returns once the script is armed; it is never waited for.
// Errors: kInstallerFailedVerificationText (nothing started), or the system's text
// when the shell cannot be started.
std::expected<void, std::string> start_install_handoff(const std::filesystem::path& installer,
                                                       const Download& download);

}  // namespace update
