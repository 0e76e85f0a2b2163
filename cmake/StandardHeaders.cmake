# Most translation units of the suite parse the same standard headers; each
# tree precompiles them once. Libraries (position-independent code) reuse
# suite_standard_headers, test binaries (position-independent executables) the
# framework header of test/support, which holds these and the test framework.
# A source compiled with options of its own (instruction-set kernels) sets
# SKIP_PRECOMPILE_HEADERS: a precompiled header made with other options would be
# refused there.
set(SUITE_STANDARD_HEADERS
    <algorithm> <array> <atomic> <bit> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <expected> <fstream> <functional> <limits>
    <memory> <mutex> <numbers> <optional> <span> <string> <string_view> <thread>
    <utility> <variant> <vector>)

add_library(suite_standard_headers OBJECT "${CMAKE_CURRENT_LIST_DIR}/standard_headers.cpp")
target_precompile_headers(suite_standard_headers PRIVATE ${SUITE_STANDARD_HEADERS})
