#pragma once
// The one ONNX Runtime locator of every product: the candidate folders, built from
// the folder names a product's layout gives under its resource roots or beside a
// model, and the short sentence a product shows when no library is there (the
// full list of tried files goes to the log, never to the user's status line).
// [worker]

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/model_runtime_error.h"
#include "onnx/runtime_identity.h"

namespace onnx {

// Folder names tried inside one base folder, in order; "" stands for the base itself.
using RuntimeFolderNames = std::span<const std::string_view>;

// Beside a model file and each of its ancestors.
inline constexpr std::string_view kModelRuntimeFolders[] = {"Frameworks", "models/onnxruntime",
                                                            "onnxruntime"};

// base/name for every name, in order, appended unless already listed.
void add_runtime_folders(RuntimeRequest& request, const std::filesystem::path& base,
                         RuntimeFolderNames names);

// add_runtime_folders for `start` (made absolute, normalised) and then each
// ancestor up to the file-system root, nearest first.
void add_ancestor_runtime_folders(RuntimeRequest& request, const std::filesystem::path& start,
                                  RuntimeFolderNames names);

// add_runtime_folders for every root, in the roots' order.
void add_root_runtime_folders(RuntimeRequest& request, std::span<const std::filesystem::path> roots,
                              RuntimeFolderNames names);

// The folders of add_ancestor_runtime_folders from the model path itself up to the
// root, without repeats.
std::vector<std::filesystem::path> runtime_search_dirs(
    const std::filesystem::path& model_path, RuntimeFolderNames names = kModelRuntimeFolders);

// The one sentence a user reads for a runtime that is not there, naming the folder
// a packager fills: "ONNX Runtime was not found next to the plug-in
// (Contents/Resources/onnxruntime)." inside a bundle, "ONNX Runtime was not found
// next to the program (resources/onnxruntime)." elsewhere.
std::string runtime_missing_sentence(bool in_bundle);

// What a product shows for a failed runtime lookup: for a search that found no
// library, `missing` (one short sentence in the product's words), with the
// locator's full text written to the log under `product`; any other failure keeps
// its own text (the message, or error_text for an I/O failure).
std::string runtime_failure_text(const ModelRuntimeError& error, std::string_view missing,
                                 std::string_view product);

// Writes one line "{product}: {text}" to the process log (standard error, which
// hosts keep in their log). [any thread]
void log_runtime_search(std::string_view product, std::string_view text);

}  // namespace onnx
