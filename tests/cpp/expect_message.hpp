#pragma once

#include <gtest/gtest.h>

#include <string>

namespace velmora::test_support {

// Expects `call` to throw exactly `Exception` (or a subclass) carrying `message`.
template <typename Exception, typename Call>
void expect_error_message(Call&& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const Exception& error) {
        EXPECT_EQ(error.what(), message);
    }
}

} // namespace velmora::test_support
