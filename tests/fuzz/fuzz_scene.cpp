// Scene and template files: the loader may refuse anything with a DataError, never crash, hang,
// leak or throw anything else. Templates named by the input come from the shipped assets.
#include "engine/core/errors.h"
#include "engine/data/loader.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TheEngine();
    const std::string& path = fuzz::Scratch(data, size);
    try {
        wt::data::ValidateFile(path);
    } catch (const wt::DataError&) {
    }
    return 0;
}
