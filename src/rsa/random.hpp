#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// The one generator of the package: the 64-bit Mersenne Twister MT19937-64 of Matsumoto and
// Nishimura with its standard tempering and seeding, the same outputs as std::mt19937_64. It
// also shows a coming output without drawing it, so that the simulator can ask the caches for
// the cells of its next candidates while it tests the current one.
class RandomEngine {
public:
    using result_type = std::uint64_t;

    static constexpr std::size_t state_size = 312;
    // Outputs that `peek` can show: each word of the next block needs only words of this block
    // up to 156 places on.
    static constexpr std::size_t peek_range = state_size - 156;

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }

    RandomEngine() : RandomEngine(default_seed) {}
    explicit RandomEngine(result_type value) { seed(value); }

    void seed(result_type value) {
        state_[0] = value;
        for (std::size_t i = 1; i < state_size; ++i) {
            state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
        }
        next_ = state_size;
    }

    result_type operator()() {
        if (next_ == state_size) {
            regenerate();
        }
        ++outputs_;
        return temper(state_[next_++]);
    }

    void discard(unsigned long long count) {
        for (; count != 0; --count) {
            (*this)();
        }
    }

    // The output `ahead` draws from now (0: the next one), ahead < peek_range; nothing changes.
    result_type peek(std::size_t ahead) const {
        const std::size_t position = next_ + ahead;
        if (position < state_size) {
            return temper(state_[position]);
        }
        const std::size_t k = position - state_size;
        return temper(next_word(k));
    }

    // Outputs drawn since construction; not part of the generator's state.
    std::uint64_t outputs_drawn() const { return outputs_; }

    friend bool operator==(const RandomEngine& a, const RandomEngine& b) {
        return a.state_ == b.state_ && a.next_ == b.next_;
    }
    friend bool operator!=(const RandomEngine& a, const RandomEngine& b) { return !(a == b); }

private:
    static constexpr result_type default_seed = 5489u;
    static constexpr std::size_t shift = 156;
    static constexpr result_type upper_mask = ~result_type{0} << 31;
    static constexpr result_type lower_mask = ~upper_mask;
    static constexpr result_type matrix = 0xb5026f5aa96619e9ULL;

    static result_type temper(result_type y) {
        y ^= (y >> 29) & 0x5555555555555555ULL;
        y ^= (y << 17) & 0x71d67fffeda60000ULL;
        y ^= (y << 37) & 0xfff7eee000000000ULL;
        return y ^ (y >> 43);
    }

    static result_type twist(result_type word, result_type following, result_type shifted) {
        const result_type y = (word & upper_mask) | (following & lower_mask);
        return shifted ^ (y >> 1) ^ ((y & 1) != 0 ? matrix : 0);
    }

    // Word k of the next block, from this block alone; k < peek_range.
    result_type next_word(std::size_t k) const {
        return twist(state_[k], state_[k + 1], state_[k + shift]);
    }

    void regenerate() {
        for (std::size_t k = 0; k < state_size - shift; ++k) {
            state_[k] = next_word(k);
        }
        for (std::size_t k = state_size - shift; k < state_size - 1; ++k) {
            state_[k] = twist(state_[k], state_[k + 1], state_[k - (state_size - shift)]);
        }
        state_[state_size - 1] = twist(state_[state_size - 1], state_[0], state_[shift - 1]);
        next_ = 0;
    }

    std::array<result_type, state_size> state_{};
    std::size_t next_ = state_size;
    std::uint64_t outputs_ = 0;
};

// The unsigned 64-bit value rounded to the nearest double, ties to even, as a conversion of the
// whole value would give, without that conversion's branch on the top bit: both halves are
// exact doubles, and so is hi * 2^32, so the one addition rounds once.
inline double nearest_double(std::uint64_t value) {
    const double hi = static_cast<double>(static_cast<std::uint32_t>(value >> 32));
    const double lo = static_cast<double>(static_cast<std::uint32_t>(value));
    return hi * 0x1p32 + lo;
}

// Uniform double in [0, 1) from one 64-bit output: the output rounded to the nearest double,
// times 2^-64; an output that rounds up to 2^64 gives the largest double below 1.
inline double canonical_uniform_of(std::uint64_t output) {
    const double u = nearest_double(output) * 0x1p-64;
    return u >= 1.0 ? 0x1.fffffffffffffp-1 : u;
}

// A uniform draw in [0, 1) that takes exactly one output of the engine.
template <typename Engine> double canonical_uniform(Engine& engine) {
    return canonical_uniform_of(engine());
}

} // namespace velmora
