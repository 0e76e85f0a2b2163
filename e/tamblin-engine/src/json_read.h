#pragma once
// Assigns the value of a std::expected reader result, or returns its error from the
// enclosing function (whose result is a std::expected with the same error type).

#define TAMBLIN_READ(target, expr)                                                            \
  do {                                                                                        \
    auto tamblin_read_result = (expr);                                                        \
    if (!tamblin_read_result) return std::unexpected(std::move(tamblin_read_result.error())); \
    target = std::move(*tamblin_read_result);                                                 \
  } while (false)
