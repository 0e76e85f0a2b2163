#pragma once
// 64-bit widget ids. Equal texts under equal parents give equal ids; the same text
// under different parents gives different ids.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace ui {

class Id {
 public:
  constexpr Id() = default;
  static constexpr Id from_value(std::uint64_t v) { return Id(v); }
  // The id of a fixed text ("ostrel-theme").
  static Id from(std::string_view text);
  // A child id: this id combined with a text.
  Id with(std::string_view text) const;
  // An indexed child id: this id combined with (text, index).
  Id with(std::string_view text, std::uint64_t index) const;
  // A child id from a number alone (automatic ids of a ui region).
  Id with_index(std::uint64_t index) const;

  constexpr std::uint64_t value() const { return value_; }
  constexpr bool is_null() const { return value_ == 0; }
  constexpr bool operator==(const Id&) const = default;
  constexpr auto operator<=>(const Id&) const = default;

  static constexpr Id null() { return Id(); }

 private:
  constexpr explicit Id(std::uint64_t v) : value_(v) {}
  std::uint64_t value_ = 0;
};

struct IdHash {
  std::size_t operator()(Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};

}  // namespace ui
