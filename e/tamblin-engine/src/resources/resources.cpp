#include "tamblin/resources.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "demix/model_spec.h"
#include "onnx/pinned_runtime.h"

namespace tamblin {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<std::string> get(const ResourceEnvironment& env, const char* name) {
  return env.variable ? env.variable(name) : std::nullopt;
}

// $name when set and non-empty, else $HOME/fallback (XDG's rule).
std::optional<fs::path> xdg_home(const ResourceEnvironment& env, const char* name,
                                 const char* fallback) {
  if (auto v = get(env, name); v && !v->empty()) return fs::path(*v);
  if (auto home = get(env, "HOME"); home && !home->empty()) return fs::path(*home) / fallback;
  return std::nullopt;
}

}  // namespace

ResourceEnvironment ResourceEnvironment::current() {
  ResourceEnvironment env;
  env.variable = [](const char* name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  };
  env.program_folder = base::running_executable_folder();
  return env;
}

std::vector<fs::path> resource_roots(const ResourceEnvironment& env) {
  std::vector<fs::path> roots;
  if (auto v = get(env, "TAMBLIN_RESOURCES")) roots.emplace_back(*v);
  if (env.program_folder) {
    const fs::path& p = *env.program_folder;
    roots.push_back(p / "resources");
    roots.push_back(p / "resources/models");
    roots.push_back(p);
    if (p.has_relative_path() && p.parent_path() != p) {
      const fs::path q = p.parent_path();
      roots.push_back(q / "Resources" / "resources");
      roots.push_back(q / "Resources" / "resources/models");
      roots.push_back(q / "Resources");
    }
  }
  if (auto data = xdg_home(env, "XDG_DATA_HOME", ".local/share")) {
    roots.push_back(*data / "tamblin" / "resources");
  }
  const std::optional<std::string> dirs = get(env, "XDG_DATA_DIRS");
  for (const fs::path& dir :
       base::xdg_data_dirs(dirs ? std::optional<std::string_view>(*dirs) : std::nullopt))
    roots.push_back(dir / "tamblin" / "resources");
  roots.emplace_back("/usr/lib/vst3/Tamblin.vst3/Contents/Resources");
  if (auto config = xdg_home(env, "XDG_CONFIG_HOME", ".config")) {
    roots.push_back(*config / "tamblin");
    roots.push_back(*config / "tamblin" / "resources");
  }
  std::vector<fs::path> unique;
  for (auto& root : roots) {
    if (unique.empty() || unique.back() != root) unique.push_back(std::move(root));
  }
  return unique;
}

std::expected<fs::path, std::string> chord_model_path(const ResourceEnvironment& env) {
  if (auto v = get(env, "TAMBLIN_CHORD_MODEL_PATH")) {
    const fs::path model(*v);
    if (is_file(model) && model.has_parent_path() &&
        is_file(model.parent_path() / "btc-170-cqt.onnx")) {
      return model;
    }
    return std::unexpected("TAMBLIN_CHORD_MODEL_PATH is missing btc-170 model pair.");
  }
  for (const auto& root : resource_roots(env)) {
    for (const char* folder : {"models/btc-170", "btc-170"}) {
      const fs::path d = root / folder;
      if (is_file(d / "btc-170-log-cqt.onnx") && is_file(d / "btc-170-cqt.onnx")) {
        return d / "btc-170-log-cqt.onnx";
      }
    }
  }
  return std::unexpected("Could not find bundled BTC-170 chord recognition model.");
}

std::expected<fs::path, std::string> separation_model_path(const ResourceEnvironment& env) {
  if (auto v = get(env, "TAMBLIN_SEPARATION_MODEL_PATH")) {
    if (is_file(*v)) return fs::path(*v);
    return std::unexpected("TAMBLIN_SEPARATION_MODEL_PATH does not point to a model file: " + *v);
  }
  const std::string missing =
      "Could not find bundled HTDemucs 6-stem model "
      "(models/htdemucs-6s/htdemucs_6s_fp16weights.onnx).";
  // Without a configured identity no file could pass verification: nothing is bundled.
  if (demix::HTDEMUCS_6S.digest.empty()) return std::unexpected(missing);
  auto found = demix::locate_separation_model({std::nullopt, resource_roots(env)});
  if (!found) return std::unexpected(missing);
  return std::move(*found);
}

std::expected<onnx::ExactRuntime, std::string> onnx_runtime_for_model(
    const fs::path& model_path, const ResourceEnvironment& env) {
  onnx::OrtRuntimeLocation location;
  if (auto v = get(env, "ORT_DYLIB_PATH")) location.explicit_path = fs::path(*v);
  std::error_code ec;
  fs::path folder = fs::absolute(model_path, ec).parent_path();
  if (ec) folder = model_path.parent_path();
  for (;;) {
    onnx::add_runtime_root(location, folder / "models/onnxruntime");
    onnx::add_runtime_root(location, folder / "onnxruntime");
    if (!folder.has_relative_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
  for (const auto& root : resource_roots(env)) {
    onnx::add_runtime_root(location, root / "models/onnxruntime");
    onnx::add_runtime_root(location, root / "onnxruntime");
    onnx::add_runtime_root(location, root);
  }

  if (location.explicit_path) {
    // Named by the user: trusted as it is, only pinned to what it is now.
    auto found = onnx::locate_onnx_runtime(location);
    if (!found) return std::unexpected(found.error().message);
    auto exact = onnx::ExactRuntime::measure(*found);
    if (!exact) return std::unexpected(onnx::error_text(exact.error()));
    return std::move(*exact);
  }

  // A searched folder may be writable by others (the model's ancestors are):
  // only the pinned build is taken from there.
  const auto pinned = onnx::pinned_runtime();
  std::string searched;
  std::string refused;
  for (const auto& root : location.search_dirs) {
    for (const auto& candidate : onnx::onnx_runtime_candidates(root)) {
      if (!searched.empty()) searched += ", ";
      searched += candidate.string();
      if (!is_file(candidate)) continue;
      auto exact = onnx::ExactRuntime::measure(candidate);
      if (exact && pinned && exact->bytes == pinned->bytes && exact->sha256 == pinned->sha256) {
        return std::move(*exact);
      }
      if (!refused.empty()) refused += ", ";
      refused += candidate.string();
    }
  }
  std::string text =
      "ONNX Runtime binary was not found. Searched: " +
      (searched.empty() ? std::string("no supported platform candidates") : searched);
  if (!refused.empty()) text += "; not the pinned ONNX Runtime build: " + refused;
  return std::unexpected(std::move(text));
}

}  // namespace tamblin
