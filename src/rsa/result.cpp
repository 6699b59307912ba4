#include "rsa/result.hpp"

#include "rsa/memory_request.hpp"
#include "rsa/sphere_volume.hpp"

#include <stdexcept>

namespace velmora {

namespace {

// A class index is valid when, widened with its sign and read as unsigned, it is below the class
// count: negative indices fail the same test as indices that are too large.
void require_valid_class_index(std::int32_t class_index, std::uint64_t number_of_classes) {
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(class_index)) >= number_of_classes) {
        throw std::runtime_error("Invalid class index in class_index_values.");
    }
}

} // namespace

std::vector<std::uint64_t> Result::count_particles_per_class() const {
    std::vector<std::uint64_t> counts(number_of_classes, 0);
    for (const std::int32_t class_index : sphere_configuration->class_index_values) {
        require_valid_class_index(class_index, number_of_classes);
        ++counts[static_cast<std::size_t>(class_index)];
    }
    return counts;
}

void Result::compute_partial_sphere_volumes() {
    const SphereConfiguration& spheres = *sphere_configuration;
    // The partial volumes and their fractions.
    require_physical_memory(ByteCount{}.add(2, number_of_classes, sizeof(double)));
    partial_volumes.assign(number_of_classes, 0.0);
    if (spheres.class_index_values.empty()) {
        // Without class indices every sphere belongs to class 0, which must then exist.
        if (!spheres.radii_values.empty() && number_of_classes == 0) {
            throw std::runtime_error("Invalid class index in class_index_values.");
        }
        for (const double radius : spheres.radii_values) {
            partial_volumes[0] += sphere_volume(radius);
        }
    } else {
        if (spheres.class_index_values.size() != spheres.radii_values.size()) {
            throw std::runtime_error(
                "class_index_values and radii_values must have the same length.");
        }
        for (const std::int32_t class_index : spheres.class_index_values) {
            require_valid_class_index(class_index, number_of_classes);
        }
        for (std::size_t i = 0; i < spheres.radii_values.size(); ++i) {
            partial_volumes[static_cast<std::size_t>(spheres.class_index_values[i])] +=
                sphere_volume(spheres.radii_values[i]);
        }
    }
    for (const double partial_volume : partial_volumes) {
        partial_volume_fractions.push_back(partial_volume / domain->volume);
    }
}

} // namespace velmora
