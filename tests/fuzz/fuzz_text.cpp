// Text tables (language phrase files): refused with a DataError or read, nothing else.
#include <string_view>

#include "engine/core/errors.h"
#include "engine/platform/localization.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TheEngine();
    try {
        auto t = wt::PhraseTable::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
        for (auto& [k, v] : t.phrases) (void)t.Find(k);
    } catch (const wt::DataError&) {
    }
    return 0;
}
