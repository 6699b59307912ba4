/*
 * Checks the Statistics record: its layout at compile time, the exact table its print() writes to
 * standard output, and how that output handles wide, tiny and non-finite values and a caller's
 * stream formatting. It also checks how the benchmark calls fill in the runtime. Helpers capture
 * stdout around print() and split it into lines, so each test can compare single rows by index.
 */
#include "rsa/statistics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {
namespace {

static_assert(std::is_trivially_copyable_v<Statistics>);
// Fifteen 8-byte slots hold the thirteen printed values plus the two benchmark timestamps; adding,
// removing or widening a member, or any padding, fails the build.
static_assert(sizeof(Statistics) == 15 * 8);

std::string printed(const Statistics& statistics) {
    ::testing::internal::CaptureStdout();
    // Capture must start before print() and be collected after it, so only this call's output is
    // returned.
    statistics.print();
    return ::testing::internal::GetCapturedStdout();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A table that ends in a blank line gives an empty final element, because the text ends with
    // two newlines.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Row `row` (1 to 13) of the printed table.
std::string printed_row(const Statistics& statistics, int row) {
    // Index 0 is the top border, so row 10 is radius mean.
    return lines_of(printed(statistics)).at(static_cast<std::size_t>(row));
}

TEST(StatisticsPrint, FreshRecordTable) {
    const std::string expected = "+--------------------------------+-----------------+\n"
                                 "| sphere count                   |               0 |\n"
                                 "| packing fraction geometry      |        0.000000 |\n"
                                 "| packing fraction simulator     |        0.000000 |\n"
                                 "| attempted insertions           |               0 |\n"
                                 "| accepted insertions            |               0 |\n"
                                 "| rejected insertions            |               0 |\n"
                                 "| consecutive rejections         |               0 |\n"
                                 "| radius min                     |        0.000000 |\n"
                                 "| radius max                     |        0.000000 |\n"
                                 "| radius mean                    |        0.000000 |\n"
                                 "| radius median                  |        0.000000 |\n"
                                 "| radius std                     |        0.000000 |\n"
                                 "| total_runtime [seconds]        |        0.000000 |\n"
                                 "+--------------------------------+-----------------+\n"
                                 "\n";
    EXPECT_EQ(printed(Statistics{}), expected);
}

TEST(StatisticsPrint, RowsShowTheirOwnMember) {
    Statistics statistics;
    statistics.sphere_count = 42;
    statistics.packing_fraction_geometry = 0.25;
    statistics.packing_fraction_simulator = 0.5;
    statistics.attempted_insertions = 7;
    statistics.accepted_insertions = 6;
    statistics.rejected_insertions = 5;
    statistics.consecutive_rejections = 4;
    statistics.radius_min = 1.5;
    statistics.radius_max = 2.5;
    statistics.radius_mean = 3.5;
    statistics.radius_median = 4.5;
    statistics.radius_std = 5.5;
    statistics.total_runtime_seconds = 12.3456784;
    const std::vector<std::string> lines = lines_of(printed(statistics));
    // The expected 16 lines are the border, 13 rows, the border again and the trailing empty line.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[1],
              "| sphere count" + std::string(18, ' ') + " | " + std::string(13, ' ') + "42 |");
    const std::vector<std::string> values = {
        "42",       "0.250000", "0.500000", "7",        "6",        "5",        "4",
        "1.500000", "2.500000", "3.500000", "4.500000", "5.500000", "12.345678"};
    for (std::size_t row = 0; row < values.size(); ++row) {
        const std::string& line = lines[row + 1];
        EXPECT_EQ(line.size(), 52u) << line;
        // Only the line ends are compared, so the same check covers both integer rows and
        // six-decimal rows such as 12.3456784 shown as "12.345678".
        EXPECT_EQ(line.substr(line.size() - 2 - values[row].size()), values[row] + " |");
    }
    EXPECT_EQ(lines[0], lines[14]);
    EXPECT_EQ(lines[0].size(), 52u);
    EXPECT_EQ(lines[15], "");
}

struct FixedValue {
    double value;
    std::string text;
};

// GoogleTest finds this overload for the parameter type, so failure messages and test names show
// the expected text instead of raw bytes.
void PrintTo(const FixedValue& c, std::ostream* out) {
    *out << c.text;
}

class StatisticsFixedPoint : public ::testing::TestWithParam<FixedValue> {};

TEST_P(StatisticsFixedPoint, PrintsAsPercentF) {
    Statistics statistics;
    statistics.radius_mean = GetParam().value;
    const std::string row = printed_row(statistics, 10);
    // Offset 35 skips the label and separator, leaving the 15-wide value field and the closing "
    // |".
    EXPECT_EQ(row.substr(35),
              std::string(15 - GetParam().text.size(), ' ') + GetParam().text + " |");
}

INSTANTIATE_TEST_SUITE_P(
    Values, StatisticsFixedPoint,
    ::testing::Values(FixedValue{12.3456784, "12.345678"}, FixedValue{0.00005, "0.000050"},
                      FixedValue{4e-7, "0.000000"}, FixedValue{-1.25, "-1.250000"},
                      FixedValue{std::numeric_limits<double>::infinity(), "inf"},
                      FixedValue{-std::numeric_limits<double>::infinity(), "-inf"},
                      FixedValue{std::nan(""), "nan"}, FixedValue{-std::nan(""), "-nan"}));

TEST(StatisticsPrint, LongValuesWidenTheirRowOnly) {
    Statistics statistics;
    statistics.attempted_insertions = std::numeric_limits<std::uint64_t>::max();
    statistics.radius_max = 1e20;
    const std::vector<std::string> lines = lines_of(printed(statistics));
    // The 20-digit value overflows the 15-wide field and stretches only its own row, to 57
    // characters, while the borders stay at 52.
    EXPECT_EQ(lines[4], "| attempted insertions           | 18446744073709551615 |");
    EXPECT_EQ(lines[4].size(), 57u);
    EXPECT_EQ(lines[9], "| radius max                     | 100000000000000000000.000000 |");
    EXPECT_EQ(lines[0].size(), 52u);
    EXPECT_EQ(lines[14].size(), 52u);
}

TEST(StatisticsPrint, LeavesTheStreamRightAlignedWithoutWidth) {
    // A caller's left alignment and pending width are set first, so the checks below show the
    // state print() leaves on std::cout.
    std::cout << std::left;
    std::cout.width(7);
    printed(Statistics{});
    EXPECT_EQ(std::cout.flags() & std::ios::adjustfield, std::ios::right);
    EXPECT_EQ(std::cout.width(), 0);
}

TEST(StatisticsBenchmark, RuntimeIsTheDifferenceOfTheStoredTimes) {
    // Wall-clock time in seconds since the epoch, from nanoseconds divided by 1e9, in the same
    // units as the stored timestamps.
    const double before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() /
                          1e9;
    Statistics statistics;
    statistics.start_benchmark();
    statistics.end_benchmark();
    EXPECT_GE(statistics.benchmark_start_seconds, before - 1.0);
    // The window of one second before to a minute after allows for clock resolution and slow test
    // runs.
    EXPECT_LE(statistics.benchmark_start_seconds, before + 60.0);
    EXPECT_GE(statistics.benchmark_end_seconds, statistics.benchmark_start_seconds);
    // Exact equality requires the runtime to be computed as this very subtraction, with no
    // rounding or other clock in between.
    EXPECT_EQ(statistics.total_runtime_seconds,
              statistics.benchmark_end_seconds - statistics.benchmark_start_seconds);
}

} // namespace
} // namespace velmora
