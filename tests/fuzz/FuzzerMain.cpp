// The libFuzzer entry of one fuzz executable; KALMO_FUZZ_TARGET names the
// target it runs.
#include <cstdio>
#include <cstdlib>

#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kalmo::fuzz::FuzzEntry run = [] {
        const kalmo::fuzz::FuzzEntry found = kalmo::fuzz::FindFuzzTarget(KALMO_FUZZ_TARGET);
        if (found == nullptr) {
            std::fprintf(stderr, "fuzz: no target named %s\n", KALMO_FUZZ_TARGET);
            std::abort();
        }
        return found;
    }();
    run(data, size);
    return 0;
}
