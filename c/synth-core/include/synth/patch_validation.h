#pragma once
// Whether a patch is acceptable at all, before any node is compiled: the schema rules
// (every feature belongs to the schema that introduced it), the binary64 rules, the
// structural limits, the voice, performance, master and tuning settings and node
// identity. Legacy patches (schema 0..=26) are checked and raised to schema 27 on a copy;
// the patch itself is never changed. Every rule reports the first violation only.
// [worker]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "synth/compile_error.h"
#include "synth/modular_patch.h"
#include "synth/tuning_table.h"

namespace synth {

inline constexpr std::uint32_t kFirstCurrentSchema = 27;
inline constexpr std::uint32_t kNewestSchema = 46;
inline constexpr std::size_t kMaximumPatchNodes = 128;
inline constexpr std::size_t kMaximumPatchCables = 512;
inline constexpr std::size_t kMaximumPatchMacros = 8;
inline constexpr std::size_t kMaximumPatchNameBytes = 128;
inline constexpr RenderQuality kHighestRenderQuality = 2;

// Invalid(message) when the schema is below the threshold and the feature is present.
std::expected<void, CompileError> reject_if_before(std::uint32_t schema, std::uint32_t threshold,
                                                   bool present, const char* message);

// The saved mapping law: its schema and laws, then every mapping scalar in the law's
// precision, finite within +/-1000000 (macro values within 0..=1).
std::optional<std::string> check_binary64_mappings(const ModularPatch& patch);
// The legacy feature table, tried from the highest threshold down (schema 39 and later
// pass untouched).
std::expected<void, CompileError> check_legacy_schema_features(const ModularPatch& patch);
// The feature rules that still matter from schema 27 on.
std::expected<void, CompileError> check_current_schema_features(const ModularPatch& patch);
// Schema, name, node and cable counts, macros.
std::expected<void, CompileError> check_patch_limits(const ModularPatch& patch);

// Node references in ascending identity (insertion sort up to 20 nodes, else a stable
// merge sort), and whether two neighbours share an identity.
void sort_by_node_id(std::vector<const ModularPatchNode*>& nodes);
bool has_duplicate_node_ids(std::span<const ModularPatchNode* const> sorted);

// A copy of every list and text with exactly its length as capacity.
ModularPatch clone_patch(const ModularPatch& patch);

// Schema 0..=26: the checked copy raised to schema 27.
std::expected<ModularPatch, CompileError> upgrade_legacy_patch(const ModularPatch& patch);
// Schema 27 and later: every patch-level rule; the patch's prepared tuning.
std::expected<PreparedTuning, CompileError> validate_patch(const ModularPatch& patch);

}  // namespace synth
