#pragma once

// Field-by-field comparison of two Statistics records, naming each field that differs.

#include "rsa/statistics.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace velmora::test_support {

// The counts and figures that the course of a run decides; the clock readings
// (total_runtime_seconds, benchmark_start_seconds, benchmark_end_seconds) are left out, since
// two runs of the same course differ in them.
inline constexpr std::pair<const char*, std::uint64_t Statistics::*> statistics_counts[] = {
    {"attempted_insertions", &Statistics::attempted_insertions},
    {"accepted_insertions", &Statistics::accepted_insertions},
    {"rejected_insertions", &Statistics::rejected_insertions},
    {"consecutive_rejections", &Statistics::consecutive_rejections},
    {"sphere_count", &Statistics::sphere_count},
};
inline constexpr std::pair<const char*, double Statistics::*> statistics_figures[] = {
    {"radius_min", &Statistics::radius_min},
    {"radius_max", &Statistics::radius_max},
    {"radius_mean", &Statistics::radius_mean},
    {"radius_median", &Statistics::radius_median},
    {"radius_std", &Statistics::radius_std},
    {"packing_fraction_geometry", &Statistics::packing_fraction_geometry},
    {"packing_fraction_simulator", &Statistics::packing_fraction_simulator},
};
// A field added to Statistics must be listed above or among the three clock readings.
static_assert(sizeof(Statistics) ==
                  (std::size(statistics_counts) + std::size(statistics_figures) + 3) *
                      sizeof(std::uint64_t),
              "Statistics has a field that the comparison does not know");

// Every count and figure of `actual` is that of `expected`, the figures bit for bit; the message
// names each field that differs, with both values.
inline ::testing::AssertionResult same_counts_and_figures(const Statistics& actual,
                                                          const Statistics& expected) {
    ::testing::Message differences;
    bool same = true;
    const auto differ = [&](const char* name, const auto& got, const auto& wanted) {
        same = false;
        differences << "\n  " << name << ": " << ::testing::PrintToString(got) << ", expected "
                    << ::testing::PrintToString(wanted);
    };
    for (const auto& [name, count] : statistics_counts) {
        if (actual.*count != expected.*count) {
            differ(name, actual.*count, expected.*count);
        }
    }
    for (const auto& [name, figure] : statistics_figures) {
        if (std::memcmp(&(actual.*figure), &(expected.*figure), sizeof(double)) != 0) {
            differ(name, actual.*figure, expected.*figure);
        }
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the statistics differ:" << differences;
}

} // namespace velmora::test_support
