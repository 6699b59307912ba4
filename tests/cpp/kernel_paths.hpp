// Runs tests on each compiled path of the kernels.
#pragma once

#include "rsa/kernel_path.hpp"

#include <vector>

namespace velmora::test_support {

inline const std::vector<KernelPath> every_kernel_path{KernelPath::portable, KernelPath::avx2,
                                                       KernelPath::avx512};

// Takes `path` for the lifetime of the object when the processor runs it (`runs`; tests skip
// otherwise), and the fastest path again afterwards.
class ChosenKernelPath {
public:
    explicit ChosenKernelPath(KernelPath path) : runs(processor_runs(path)) {
        if (runs) {
            use_kernel_path(path);
        }
    }
    ~ChosenKernelPath() { use_kernel_path(supported_kernel_paths().back()); }
    ChosenKernelPath(const ChosenKernelPath&) = delete;
    ChosenKernelPath& operator=(const ChosenKernelPath&) = delete;

    const bool runs;
};

} // namespace velmora::test_support
