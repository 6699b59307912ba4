#pragma once

// The hot loops of the analysis and of the solver are compiled once per instruction set below,
// and run compiled for the fastest one the processor supports. A kernel is a functor whose call
// operator is always inlined, so that `run_on_path` compiles all of it for the chosen set. The
// option -ffp-contract=off holds inside these functions too: no path fuses a multiplication and
// an addition, and every path gives the same bits.

#include <stdexcept>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#define VELMORA_X86_KERNELS 1
#endif

namespace velmora {

enum class KernelPath { portable, avx2, avx512 };

inline const char* kernel_path_name(KernelPath path) {
    switch (path) {
    case KernelPath::avx512:
        return "avx512";
    case KernelPath::avx2:
        return "avx2";
    case KernelPath::portable:
        break;
    }
    return "portable";
}

inline bool processor_runs(KernelPath path) {
#ifdef VELMORA_X86_KERNELS
    __builtin_cpu_init();
    switch (path) {
    case KernelPath::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
    case KernelPath::avx2:
        return __builtin_cpu_supports("avx2");
    case KernelPath::portable:
        break;
    }
#endif
    return path == KernelPath::portable;
}

// The paths this processor can run, portable first.
inline std::vector<KernelPath> supported_kernel_paths() {
    std::vector<KernelPath> paths;
    for (const KernelPath path : {KernelPath::portable, KernelPath::avx2, KernelPath::avx512}) {
        if (processor_runs(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

inline KernelPath& chosen_kernel_path() {
    static KernelPath path = supported_kernel_paths().back();
    return path;
}

// The path the kernels take now: the fastest supported one unless a test chose another.
inline KernelPath kernel_path() {
    return chosen_kernel_path();
}

// Makes the kernels take `path` from now on, so that tests can compare every compiled path;
// refuses a path the processor cannot run.
inline void use_kernel_path(KernelPath path) {
    if (!processor_runs(path)) {
        throw std::invalid_argument(std::string("This processor cannot run the ") +
                                    kernel_path_name(path) + " kernels.");
    }
    chosen_kernel_path() = path;
}

#ifdef VELMORA_X86_KERNELS
template <typename Kernel> [[gnu::target("avx2")]] void run_avx2(const Kernel& kernel) {
    kernel();
}

template <typename Kernel>
[[gnu::target("avx512f,avx512dq,avx512vl,prefer-vector-width=512")]] void
run_avx512(const Kernel& kernel) {
    kernel();
}
#endif

template <typename Kernel> void run_portable(const Kernel& kernel) {
    kernel();
}

template <typename Kernel> void run_on_path(KernelPath path, const Kernel& kernel) {
#ifdef VELMORA_X86_KERNELS
    switch (path) {
    case KernelPath::avx512:
        return run_avx512(kernel);
    case KernelPath::avx2:
        return run_avx2(kernel);
    case KernelPath::portable:
        break;
    }
#endif
    run_portable(kernel);
}

} // namespace velmora
