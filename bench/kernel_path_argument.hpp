// The benchmarks' one argument: the compiled path of the kernels to time (portable, avx2 or
// avx512); without it the fastest one the processor supports runs.
#pragma once

#include "rsa/kernel_path.hpp"

#include <cstdio>
#include <cstring>

namespace velmora::bench {

// Takes the path named by the first argument, if any; false, with a message, for a name that is
// not a path this processor runs.
inline bool take_kernel_path_argument(int argc, char** argv) {
    if (argc < 2) {
        return true;
    }
    for (const KernelPath path : supported_kernel_paths()) {
        if (std::strcmp(argv[1], kernel_path_name(path)) == 0) {
            use_kernel_path(path);
            return true;
        }
    }
    std::fprintf(stderr, "not a path this processor runs: %s\n", argv[1]);
    return false;
}

} // namespace velmora::bench
