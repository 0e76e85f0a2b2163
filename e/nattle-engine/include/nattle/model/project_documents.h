#pragma once
// The mix-bus plug-in's documents on the bundle library's records: the project
// document ("project.json" of a project bundle), the preset entry ("project.json"
// of a preset bundle), the preset file and the plug-in state; the two bundle
// specs; and the checks a preset file or plug-in state passes before
// anything of it is used. [any thread]

#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "nattle/model/program.h"
#include "project/bundle/bundle_spec.h"
#include "project/bundle/documents.h"

namespace nattle {

inline constexpr std::string_view kProductId = "nattle";

using ProjectDocument = project::bundle::ProjectDocument<Program>;
using PresetEntry = project::bundle::PresetEntry<Patch>;
using PresetFile = project::bundle::Envelope<Patch>;
using PluginState = project::bundle::Envelope<Program>;
using project::bundle::EnvelopeError;
using project::bundle::EnvelopeFault;

// "ntlproject": at most 4 entries, two assets of up to 72,000,000 stereo frames.
project::bundle::BundleSpec project_bundle_spec();
// "ntlvoice": one preset entry per bundle, no assets.
project::bundle::BundleSpec preset_bundle_spec();

// Pretty texts of bundle entries; they fail only on a text that is not UTF-8.
std::expected<std::string, base::json::JsonError> encode_project_document(
    const ProjectDocument& document);
std::expected<ProjectDocument, base::json::JsonError> decode_project_document(
    std::string_view bytes);
std::expected<std::string, base::json::JsonError> encode_preset_entry(const PresetEntry& entry);
std::expected<PresetEntry, base::json::JsonError> decode_preset_entry(std::string_view bytes);

// Compact texts of the small files.
std::string encode_preset_file(const PresetFile& file);
std::string encode_plugin_state(const PluginState& state);
std::expected<PresetFile, base::json::JsonError> decode_preset_file(std::string_view bytes);
std::expected<PluginState, base::json::JsonError> decode_plugin_state(std::string_view bytes);

// At most 16,384 bytes, read strictly, product "nattle" and version 1, then a
// clean patch (Content otherwise).
std::expected<Patch, EnvelopeError> accept_preset_file(std::string_view bytes);
// The same, then a valid program: clean patches, presets below 72, morph in 0..1.
std::expected<Program, EnvelopeError> accept_plugin_state(std::string_view bytes);

}  // namespace nattle
