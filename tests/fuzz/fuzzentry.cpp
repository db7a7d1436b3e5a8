// The libFuzzer entry of one target of fuzztargets.h, chosen at build time by FUZZ_TARGET.
#include "fuzztargets.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::FUZZ_TARGET(data, size);
}
