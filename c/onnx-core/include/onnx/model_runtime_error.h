#pragma once
// ModelRuntimeError: why the ONNX Runtime library could not be located,
// measured or bound. Product engines wrap its display text into their own
// model-loading errors.

#include <ostream>
#include <string>
#include <system_error>

namespace onnx {

struct ModelRuntimeError {
  enum class Kind {
    Unavailable,
    Io,
    NotFound,  // a folder search found no library; the message names every tried file
  };

  Kind kind = Kind::Unavailable;
  std::string message;       // Unavailable, NotFound: the reason
  std::error_code io_error;  // Io: the operating-system error

  static ModelRuntimeError unavailable(std::string message) {
    return {Kind::Unavailable, std::move(message), {}};
  }
  static ModelRuntimeError io(std::error_code error) { return {Kind::Io, {}, error}; }
  static ModelRuntimeError not_found(std::string message) {
    return {Kind::NotFound, std::move(message), {}};
  }

  friend bool operator==(const ModelRuntimeError&, const ModelRuntimeError&) = default;
};

// "model runtime unavailable: {message}" (Unavailable, NotFound) or "model runtime io
// error: {error}".
std::string error_text(const ModelRuntimeError& error);

inline std::ostream& operator<<(std::ostream& os, const ModelRuntimeError& error) {
  return os << error_text(error);
}

}  // namespace onnx
