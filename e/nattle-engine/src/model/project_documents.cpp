/*
 * Sets the size limits of the project and preset bundles, and converts their documents, preset
 * files and plugin states to and from JSON on top of the patch and program codecs. The decode
 * functions report only what parsing finds. The accept functions go further: they read the
 * envelope against kProductId, then check the content, and hand back the bare patch or program.
 */
#include "nattle/model/project_documents.h"

#include "nattle/model/program_json.h"

namespace nattle {

namespace bundle = project::bundle;
namespace json = base::json;

namespace {

using ProjectDocumentCodec = bundle::ProjectDocumentCodec<Program, ProgramCodec>;
using PresetEntryCodec = bundle::PresetEntryCodec<Patch, PatchCodec>;
using PresetFileCodec = bundle::EnvelopeCodec<Patch, PatchCodec>;
using PluginStateCodec = bundle::EnvelopeCodec<Program, ProgramCodec>;

// Patches and programs hold no text, and the product is ASCII: nothing can fail.
template <class C, class T>
std::string compact_text(const T& value) {
  // A failure would come back as an empty string with no error, so use this only for types whose
  // writing cannot fail. Project documents and preset entries call try_to_text directly and pass
  // the error on.
  auto text = json::try_to_text<C>(value, bundle::kCompact);
  return text ? std::move(*text) : std::string();
}

}  // namespace

bundle::BundleSpec project_bundle_spec() {
  bundle::BundleSpec spec = bundle::BundleSpec::make(std::string(kProductId), "ntlproject", 1);
  // Four entries agree with the total below: one manifest, one document and up to two assets.
  spec.max_entries = 4;
  spec.max_manifest_bytes = 16384;
  spec.max_document_bytes = 32768;
  spec.max_asset_bytes = 576000000;  // 72,000,000 stereo frames of 32-bit floats
  // Works out to 1,152,049,152 bytes. It is derived from the other limits, so it has to be set
  // after them.
  spec.max_total_bytes =
      2 * spec.max_asset_bytes + spec.max_manifest_bytes + spec.max_document_bytes;
  return spec;
}

bundle::BundleSpec preset_bundle_spec() {
  bundle::BundleSpec spec = bundle::BundleSpec::make(std::string(kProductId), "ntlvoice", 1);
  spec.max_entries = 2;
  spec.max_manifest_bytes = 8192;
  spec.max_document_bytes = 16384;
  spec.max_asset_bytes = 1;
  // Counts no asset: the two entries are the manifest and the document, 24,576 bytes together.
  spec.max_total_bytes = spec.max_manifest_bytes + spec.max_document_bytes;
  return spec;
}

std::expected<std::string, json::JsonError> encode_project_document(
    const ProjectDocument& document) {
  return json::try_to_text<ProjectDocumentCodec>(document, bundle::kPretty);
}
std::expected<ProjectDocument, json::JsonError> decode_project_document(std::string_view bytes) {
  return json::from_text<ProjectDocumentCodec>(bytes, bundle::kParseOptions);
}

std::expected<std::string, json::JsonError> encode_preset_entry(const PresetEntry& entry) {
  return json::try_to_text<PresetEntryCodec>(entry, bundle::kPretty);
}
std::expected<PresetEntry, json::JsonError> decode_preset_entry(std::string_view bytes) {
  return json::from_text<PresetEntryCodec>(bytes, bundle::kParseOptions);
}

std::string encode_preset_file(const PresetFile& file) {
  return compact_text<PresetFileCodec>(file);
}
std::string encode_plugin_state(const PluginState& state) {
  return compact_text<PluginStateCodec>(state);
}
std::expected<PresetFile, json::JsonError> decode_preset_file(std::string_view bytes) {
  return json::from_text<PresetFileCodec>(bytes, bundle::kParseOptions);
}
std::expected<PluginState, json::JsonError> decode_plugin_state(std::string_view bytes) {
  return json::from_text<PluginStateCodec>(bytes, bundle::kParseOptions);
}

// An envelope error is passed on unchanged and takes precedence; the Content fault means the
// envelope was read but the patch in it failed is_clean.
std::expected<Patch, EnvelopeError> accept_preset_file(std::string_view bytes) {
  auto file = bundle::read_envelope<Patch, PatchCodec>(bytes, kProductId);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!file->data.is_clean()) return std::unexpected(EnvelopeError{EnvelopeFault::Content, {}});
  return file->data;
}

// Same order of checks as accept_preset_file, but the test on the program is is_valid, not
// is_clean.
std::expected<Program, EnvelopeError> accept_plugin_state(std::string_view bytes) {
  auto state = bundle::read_envelope<Program, ProgramCodec>(bytes, kProductId);
  if (!state) return std::unexpected(std::move(state.error()));
  if (!state->data.is_valid()) return std::unexpected(EnvelopeError{EnvelopeFault::Content, {}});
  return state->data;
}

}  // namespace nattle
