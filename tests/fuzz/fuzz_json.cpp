// Any byte string either parses or fails with a message; nothing else may happen.
#include "instrument/Json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cbx::JsonValue value;
    std::string error;
    const bool ok = cbx::parseJson({reinterpret_cast<const char*>(data), size}, value, error);
    if (!ok && error.rfind("JSON error at line ", 0) != 0) std::abort();
    return 0;
}
