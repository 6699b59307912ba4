// Long native work can be stopped from outside between two of its steps. The work asks an
// interruption check at a fixed cheap interval, at points where it can stop cleanly; a check that
// wants the work to stop throws, and the exception passes out of the work. The Python bindings
// give a check that throws the exception of a pending signal (KeyboardInterrupt for Ctrl-C); an
// empty check is never asked, so native callers that give none are never stopped.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

using InterruptionCheck = std::function<void()>;

// Counts the work done since the check was last asked, in units of the caller's choice, and asks
// it each time `interval` units have gathered.
class InterruptionCountdown {
public:
    InterruptionCountdown(const InterruptionCheck& check, std::uint64_t interval)
        : check_(check), interval_(interval), remaining_(interval) {}

    // Counts `work` units; asks the check, which may throw, when they complete an interval.
    void count(std::uint64_t work = 1) {
        if (work < remaining_) {
            remaining_ -= work;
            return;
        }
        remaining_ = interval_;
        if (check_) {
            check_();
        }
    }

private:
    const InterruptionCheck& check_;
    std::uint64_t interval_;
    std::uint64_t remaining_;
};

} // namespace velmora
