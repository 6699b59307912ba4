#pragma once

#include <cstdint>

namespace velmora {

// Record of one simulator run; trivially copyable, one definition for every module.
struct Statistics {
    std::uint64_t attempted_insertions = 0;
    std::uint64_t accepted_insertions = 0;
    std::uint64_t rejected_insertions = 0;
    std::uint64_t consecutive_rejections = 0;
    std::uint64_t sphere_count = 0;
    double radius_min = 0.0;
    double radius_max = 0.0;
    double radius_mean = 0.0;
    double radius_median = 0.0;
    double radius_std = 0.0;
    double packing_fraction_geometry = 0.0;
    double packing_fraction_simulator = 0.0;
    double total_runtime_seconds = 0.0;
    double benchmark_start_seconds = 0.0;
    double benchmark_end_seconds = 0.0;

    void start_benchmark();
    void end_benchmark();
    // Writes the statistics table to the process's standard output and flushes it.
    void print() const;
};

} // namespace velmora
