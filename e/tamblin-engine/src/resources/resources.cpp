/*
 * Locates what the engine loads at run time: the chord model pair, the separation model and the
 * ONNX Runtime library. The searches share the ordered folder list from resource_roots, in which
 * an earlier folder wins. A variable that names a model replaces the search for it, and a wrong
 * value gives an error instead of falling back to the list. Variables and base folders come in
 * through ResourceEnvironment, so a caller can supply its own in place of those of the running
 * process.
 */
#include "tamblin/resources.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/program_path.h"
#include "base/user_dirs.h"
#include "demix/model_spec.h"
#include "onnx/model_search.h"
#include "onnx/runtime_locator.h"

namespace tamblin {

namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
  // The error_code form does not throw for a file system error, so a path that cannot be examined
  // counts as no file.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::optional<std::string> get(const ResourceEnvironment& env, const char* name) {
  // Calling an empty std::function would throw, so an environment without a lookup acts as if no
  // variable were set.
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
    // Copied into a string at once, because the text getenv points to may change with later
    // changes to the environment.
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  };
  env.program_folder = base::running_executable_folder();
  env.bundle_resources = base::own_bundle_resources();
  return env;
}

// The order is the priority: the variable, the plug-in's bundle, the folders around the program,
// the user's data folder, the system's data folders, the installed plug-in, and last the user's
// configuration folder.
std::vector<fs::path> resource_roots(const ResourceEnvironment& env) {
  std::vector<fs::path> roots;
  if (auto v = get(env, "TAMBLIN_RESOURCES")) roots.emplace_back(*v);
  // Inside a host the program folder is the host's: the plug-in's own files lie in
  // its bundle, found from the module's path.
  if (env.bundle_resources) {
    const fs::path& b = *env.bundle_resources;
    roots.push_back(b / "resources");
    roots.push_back(b / "resources/models");
    roots.push_back(b);
  }
  if (env.program_folder) {
    const fs::path& p = *env.program_folder;
    roots.push_back(p / "resources");
    roots.push_back(p / "resources/models");
    roots.push_back(p);
    // Stops at the file system root, which has no parent to look in. The sibling folder suits an
    // application bundle: a program in Contents/MacOS finds Contents/Resources.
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
  // Kept in a variable of its own because the string_view in the loop header points into it.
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
    // Drops a root equal to the one just before it: A, A, B, A becomes A, B, A. A later repeat
    // changes no result, since its first place in the list already decides.
    if (unique.empty() || unique.back() != root) unique.push_back(std::move(root));
  }
  return unique;
}

// The model is a pair of files in one folder, and the path returned stands for both. A file named
// by the variable may have any name, but btc-170-cqt.onnx has to lie beside it.
std::expected<fs::path, std::string> chord_model_path(const ResourceEnvironment& env) {
  if (auto v = get(env, "TAMBLIN_CHORD_MODEL_PATH")) {
    const fs::path model(*v);
    if (is_file(model) && model.has_parent_path() &&
        is_file(model.parent_path() / "btc-170-cqt.onnx")) {
      return model;
    }
    return std::unexpected("TAMBLIN_CHORD_MODEL_PATH is missing btc-170 model pair.");
  }
  // Both folder forms are tried in one root before the next root is looked at. A folder with half
  // a pair is passed over and the search goes on.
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
    // Tests no more than that a file is there; its content is checked against the digest when
    // open_separator runs.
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

// Names the place where a user should put the model: under the first root, which the search visits
// first. The folder need not exist. With a first root of /opt/t/resources the result is
// /opt/t/resources/models/htdemucs-6s.
fs::path separation_model_folder(const ResourceEnvironment& env) {
  const std::vector<fs::path> roots = resource_roots(env);
  const fs::path folder =
      (roots.empty() ? fs::path("resources") : roots.front()) / "models" / "htdemucs-6s";
  std::error_code ec;
  fs::path absolute = fs::absolute(folder, ec);
  return (ec ? folder : absolute).lexically_normal();
}

std::expected<fs::path, std::string> separation_model_for_job(const ResourceEnvironment& env) {
  auto found = separation_model_path(env);
  // With the variable set, the error already says which setting is wrong, and advice about a
  // folder that is not searched in that case would mislead.
  if (found || get(env, "TAMBLIN_SEPARATION_MODEL_PATH")) return found;
  return std::unexpected(found.error() + " Put " + std::string(demix::HTDEMUCS_6S.file_name) +
                         " in " + separation_model_folder(env).string() + ".");
}

namespace {

// Runtime folders beside the model (its folder and each ancestor) and under each
// resource root ("" is the root itself).
constexpr std::string_view kBesideModel[] = {"models/onnxruntime", "onnxruntime"};
constexpr std::string_view kUnderRoot[] = {"models/onnxruntime", "onnxruntime", ""};

}  // namespace

std::expected<onnx::ExactRuntime, onnx::ModelRuntimeError> find_runtime_for_model(
    const fs::path& model_path, const ResourceEnvironment& env) {
  onnx::RuntimeRequest request;
  if (auto v = get(env, "ORT_DYLIB_PATH")) request.explicit_path = fs::path(*v);
  std::error_code ec;
  // A relative path such as m/x.onnx shows just one of its ancestors; made absolute, it yields the
  // whole chain up to the root. If that fails, the folder is used as given.
  fs::path folder = fs::absolute(model_path, ec).parent_path();
  if (ec) folder = model_path.parent_path();
  onnx::add_ancestor_runtime_folders(request, folder, kBesideModel);
  onnx::add_root_runtime_folders(request, resource_roots(env), kUnderRoot);
  // A searched folder may be writable by others (the model's ancestors are): only
  // the pinned build is taken from there; a library the user names is taken as given.
  return onnx::locate_pinned_runtime(request);
}

std::expected<onnx::ExactRuntime, std::string> onnx_runtime_for_model(
    const fs::path& model_path, const ResourceEnvironment& env) {
  auto found = find_runtime_for_model(model_path, env);
  if (!found) {
    // The wording for a missing runtime depends on whether the code runs from a plug-in bundle.
    const bool in_bundle = env.bundle_resources.has_value();
    return std::unexpected(onnx::runtime_failure_text(
        found.error(), onnx::runtime_missing_sentence(in_bundle), "tamblin"));
  }
  return std::move(*found);
}

}  // namespace tamblin
