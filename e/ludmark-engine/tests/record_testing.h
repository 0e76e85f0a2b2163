#pragma once
// Small helpers of the record tests: parse a text, write a value through its
// codec, and take the error of a read that must fail.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace ludmark::testing {

inline base::json::Value parsed(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v) << text << ": " << (v ? std::string() : v.error().text());
  return v ? *v : base::json::Value();
}

template <class C, class T>
std::string text_of(const T& value) {
  return base::json::to_text<C>(value);
}

// The reader's error, or nothing when it read the record.
template <class C>
std::optional<base::json::JsonError> error_of(const base::json::Value& v) {
  auto r = C::read(v);
  if (r) return std::nullopt;
  return r.error();
}

// The message (without its position) of reading `text` through C; nothing when
// it reads.
template <class C>
std::optional<std::string> message_of(std::string_view text) {
  auto e = error_of<C>(parsed(text));
  if (!e) return std::nullopt;
  return e->message;
}

}  // namespace ludmark::testing
