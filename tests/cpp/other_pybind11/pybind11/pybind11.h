// Stands in for the headers of another pybind11 series: only its version macros, set by the test
// from OTHER_MAJOR and OTHER_MINOR.
#pragma once

#define PYBIND11_VERSION_MAJOR OTHER_MAJOR
#define PYBIND11_VERSION_MINOR OTHER_MINOR
