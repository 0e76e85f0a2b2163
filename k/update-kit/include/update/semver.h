#pragma once
// Semantic versions in the strict Semantic Versioning 2.0.0 form and the order the
// updater decides by. [any thread]

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, empty when none
  std::vector<std::string> build;  // build-metadata identifiers, empty when none

  // "1.2.3", "1.2.3-beta.1+exp.sha.5114f85". Three numeric parts without leading
  // zeros that fit 64 bits; pre-release identifiers of [0-9A-Za-z-], numeric ones
  // without leading zeros; build identifiers of [0-9A-Za-z-]. No "v" prefix, no
  // blanks. Anything else is nothing.
  static std::optional<SemVer> parse(std::string_view text);

  // The usual text form: major.minor.patch, then "-" pre-release, "+" build.
  std::string to_string() const;

  // Major, minor, patch as numbers; then no pre-release above any pre-release,
  // identifiers compared in turn (numeric ones numerically and below alphanumeric
  // ones, alphanumeric ones in ASCII order, a prefix below the longer list); then
  // build metadata, where none ranks lowest and identifiers compare the same way.
  // So 1.2.3-beta.1 < 1.2.3 < 1.2.3+5.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

}  // namespace update
