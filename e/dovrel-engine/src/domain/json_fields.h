#pragma once
// A record field whose refused value names its key ("invalid value: integer `300`,
// expected u8 for key `split`"), so a fault deep in a saved state points at the
// field that holds it.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"

namespace dovrel {

template <std::size_t N>
struct KeyName {
  char text[N];
  constexpr KeyName(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: literal
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <
    KeyName Key, auto Member,
    class C = base::json::Codec<typename base::json::detail::MemberOf<decltype(Member)>::Type>>
constexpr auto keyed(base::json::Presence presence = base::json::Presence::Required) {
  using R = typename base::json::detail::MemberOf<decltype(Member)>::Record;
  base::json::Field<R> f = base::json::field<Member, C>(Key.view(), presence);
  f.read = [](const base::json::Value& v, R& record) -> std::expected<void, base::json::JsonError> {
    auto r = C::read(v);
    if (!r) {
      base::json::JsonError e = std::move(r.error());
      e.message += " for key `";
      e.message += Key.view();
      e.message += "`";
      return std::unexpected(std::move(e));
    }
    record.*Member = std::move(*r);
    return {};
  };
  return f;
}

}  // namespace dovrel
