/*
 * Exposes SphereConfiguration to Python as read-only views. The count and the class indices go out
 * as plain values, while positions, radii and the summed volume are wrapped by quantity in metres
 * or cubic metres. Positions are copied into a new (n, 3) array on each access, and the class
 * count is recomputed from the indices each time.
 */
#include "binding/bound_class.hpp"
#include "rsa/bindings/register.hpp"
#include "rsa/sphere_configuration.hpp"
#include "rsa/sphere_volume.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace velmora {

namespace {

using ConfigurationHandle = std::shared_ptr<SphereConfiguration>;

// A new (n, 3) row-major float64 array, one row of x, y, z per centre.
py::array_t<double> positions_to_array(const PositionSequence& centers) {
    const auto n = static_cast<py::ssize_t>(centers.size());
    py::array_t<double> array({n, py::ssize_t{3}});
    // mutable_unchecked skips bounds checks, and the loop stays within the n rows and three
    // columns allocated just above.
    auto rows = array.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i) {
        const Vector3d& center = centers[static_cast<std::size_t>(i)];
        rows(i, 0) = center.x;
        rows(i, 1) = center.y;
        rows(i, 2) = center.z;
    }
    return array;
}

// One more than the largest class index present; 0 for none or only negative indices.
std::int64_t number_of_classes_present(const ClassIndexSequence& class_indices) {
    // Starting at -1 makes an empty sequence give 0. The result follows the largest index alone,
    // so indices 0 and 2 give 3 even though no sphere has class 1.
    std::int32_t largest = -1;
    for (const std::int32_t class_index : class_indices) {
        largest = std::max(largest, class_index);
    }
    // Widening before adding 1 keeps a largest index of 2147483647 from overflowing int32.
    return static_cast<std::int64_t>(largest) + 1;
}

} // namespace

void register_sphere_configuration(py::module_& m) {
    bound_class<SphereConfiguration, ConfigurationHandle>(m, "SphereConfiguration")
        .def_property_readonly(
            "count", [](const SphereConfiguration& self) { return self.radii_values.size(); },
            "Number of spheres in the configuration.")
        .def(
            "total_sphere_volume",
            [](const SphereConfiguration& self) {
                // An empty configuration sums to 0 cubic metres.
                double total = 0.0;
                for (const double radius : self.radii_values) {
                    total = total + sphere_volume(radius);
                }
                return quantity(py::float_(total), "meter ** 3");
            },
            "Compute the total volume occupied by the spheres.")
        .def_readonly("classes_index", &SphereConfiguration::class_index_values,
                      "Integer class index for each sphere")
        .def_property_readonly(
            "positions",
            [](const SphereConfiguration& self) {
                return quantity(positions_to_array(self.center_positions), "meter");
            },
            "List of sphere center positions")
        .def_property_readonly(
            "radii",
            [](const SphereConfiguration& self) {
                return quantity(to_array(self.radii_values), "meter");
            },
            "List of sphere radii")
        .def_property_readonly(
            "number_of_classes",
            [](const SphereConfiguration& self) {
                // A full scan of the class indices runs on every access; the result is not stored.
                return number_of_classes_present(self.class_index_values);
            },
            "Number of distinct particle radius classes");
}

} // namespace velmora
