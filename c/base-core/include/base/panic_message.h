#pragma once
// The message of a failure caught at a failure boundary (an exception escaping
// guarded code): its text when it carries one, else "non-string panic payload".

#include <exception>
#include <string>

namespace base {

std::string panic_message(const std::exception_ptr& failure);

}  // namespace base
