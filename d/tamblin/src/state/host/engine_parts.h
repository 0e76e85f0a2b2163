#pragma once
// The standalone program's real engine parts for the application model: the
// engine's worker with every service installed, the zenity dialogs, and the window
// geometry file the shell keeps in the configuration folder.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "state/model/app_model.h"
#include "tamblin/job_worker.h"

namespace tamblin::app {

// The worker's services with harmony analysis and export installed (export renders
// through the VST3 host's offline master insert).
WorkerServices standalone_worker_services();

// Starts "tamblin-worker" with standalone_worker_services(); the start error text
// leaves the worker unavailable. [ui thread]
std::expected<std::unique_ptr<WorkerPort>, std::string> start_worker(UiWaker waker);

// The native dialogs through zenity (argument vector, no shell; exit 1 cancels).
std::shared_ptr<AppDialogs> zenity_dialogs();

// The window's place and size as the shell keeps them between runs.
struct SavedGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  friend bool operator==(const SavedGeometry&, const SavedGeometry&) = default;
};

// "x y width height maximized" on one line; nothing for anything else (sizes must be
// 1..16384, positions within ±65536).
std::optional<SavedGeometry> parse_geometry(std::string_view text);
std::string format_geometry(const SavedGeometry& geometry);
// The configuration folder / "window-geometry"; nothing without a folder.
std::optional<std::filesystem::path> geometry_path();
std::optional<SavedGeometry> load_geometry(const std::filesystem::path& path);
// Atomically; the error text on failure.
std::expected<void, std::string> save_geometry(const std::filesystem::path& path,
                                               const SavedGeometry& geometry);

}  // namespace tamblin::app
