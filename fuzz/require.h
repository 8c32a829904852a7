#pragma once
// A broken property ends the run as a crash does, so that libFuzzer keeps the input
// that broke it and says which property it was.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zepral::fuzz {

inline void require(bool holds, const std::string& what) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

} // namespace zepral::fuzz
