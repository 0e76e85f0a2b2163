/*
 * Builds the ordered list of folders in which the ONNX Runtime library is looked for, and turns a
 * failed lookup into text for the user. The folder functions funnel into add_runtime_folders, so
 * the order is base by base and, within a base, the order of names. Earlier entries are preferred,
 * which is why the climb starts at the deepest folder.
 */
#include "onnx/runtime_locator.h"

#include <cstdio>
#include <system_error>

namespace onnx {

namespace fs = std::filesystem;

void add_runtime_folders(RuntimeRequest& request, const fs::path& base, RuntimeFolderNames names) {
  for (std::string_view name : names) request.add_search_dir(name.empty() ? base : base / name);
}

void add_ancestor_runtime_folders(RuntimeRequest& request, const fs::path& start,
                                  RuntimeFolderNames names) {
  std::error_code ec;
  fs::path level = fs::absolute(start, ec).lexically_normal();
  // A failed absolute() leaves no usable path, so the climb falls back to the path as given, which
  // may be relative.
  if (ec) level = start.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last part: climb from "a/b".
  if (!level.has_filename() && level.has_relative_path()) level = level.parent_path();
  while (true) {
    add_runtime_folders(request, level, names);
    // Tested after adding, so the root's own folders are still listed before the loop ends.
    if (!level.has_relative_path()) break;
    fs::path parent = level.parent_path();
    if (parent == level) break;
    level = std::move(parent);
  }
}

void add_root_runtime_folders(RuntimeRequest& request, std::span<const fs::path> roots,
                              RuntimeFolderNames names) {
  for (const fs::path& root : roots) add_runtime_folders(request, root, names);
}

std::vector<fs::path> runtime_search_dirs(const fs::path& model_path, RuntimeFolderNames names) {
  RuntimeRequest request;
  // The climb starts at the model path itself, so the first entries lie beneath the file's name.
  add_ancestor_runtime_folders(request, model_path, names);
  return std::move(request.search_dirs);
}

std::string runtime_missing_sentence(bool in_bundle) {
  return in_bundle
             ? "ONNX Runtime was not found next to the plug-in (Contents/Resources/onnxruntime)."
             : "ONNX Runtime was not found next to the program (resources/onnxruntime).";
}

std::string runtime_failure_text(const ModelRuntimeError& error, std::string_view missing,
                                 std::string_view product) {
  switch (error.kind) {
    case ModelRuntimeError::Kind::NotFound:
      log_runtime_search(product, error.message);
      return std::string(missing);
    case ModelRuntimeError::Kind::Unavailable:
      return error.message;
    case ModelRuntimeError::Kind::Io:
      break;
  }
  return error_text(error);
}

void log_runtime_search(std::string_view product, std::string_view text) {
  // One write, so lines of concurrent jobs do not interleave.
  std::string line;
  // The three extra characters are the colon, the space and the newline.
  line.reserve(product.size() + text.size() + 3);
  line.append(product).append(": ").append(text).push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace onnx
