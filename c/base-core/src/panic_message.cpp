/*
 * Turns a captured exception into text by rethrowing it and matching the payload's type; a null
 * pointer gives the fallback text.
 */
#include "base/panic_message.h"

namespace base {

std::string panic_message(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "non-string panic payload";
  } catch (...) {
  }
  return "non-string panic payload";
}

}  // namespace base
