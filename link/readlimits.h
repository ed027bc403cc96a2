// The limits of one read under CSerialTimeouts, by Windows' rules, for the
// backends that wait themselves (POSIX devices and network ports): a total
// limit of multiplier * count + constant (none when both are 0); an interval
// limit between bytes once the first has come; an interval of all ones with
// both totals 0 returns at once with what is there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "serialport.h"  // kReadIntervalImmediate, CSerialTimeouts

namespace fennmere {

class CReadLimits {
public:
    using Clock = std::chrono::steady_clock;

    CReadLimits(const CSerialTimeouts& t, std::size_t count, Clock::time_point start) : m_nInterval(t.m_nReadInterval)
    {
        constexpr uint32_t kAllOnes = kReadIntervalImmediate;
        if (t.m_nReadInterval == kAllOnes && t.m_nReadTotalMultiplier == 0 && t.m_nReadTotalConstant == 0) {
            m_total = start;
            m_bTotal = true;
            return;
        }
        const uint64_t multiplier =
            (t.m_nReadInterval == kAllOnes && t.m_nReadTotalMultiplier == kAllOnes) ? 0 : t.m_nReadTotalMultiplier;
        const uint64_t totalMs = multiplier * count + t.m_nReadTotalConstant;
        m_bTotal = totalMs > 0;
        m_total = start + std::chrono::milliseconds(totalMs);
    }

    // Once got bytes have come, whether the read is over without waiting
    // again (an interval of all ones returns with what is there).
    bool Done(std::size_t got) const { return got > 0 && m_nInterval == kReadIntervalImmediate; }
    // Until when to wait for more (nothing: without limit).
    std::optional<Clock::time_point> Deadline(std::size_t got, Clock::time_point now) const
    {
        std::optional<Clock::time_point> deadline;
        if (m_bTotal) deadline = m_total;
        if (got > 0 && m_nInterval > 0 && m_nInterval != kReadIntervalImmediate) {
            const Clock::time_point quiet = now + std::chrono::milliseconds(m_nInterval);
            if (!deadline || quiet < *deadline) deadline = quiet;
        }
        return deadline;
    }

    // The total limit has passed (a line that never pauses must not stretch
    // a read beyond it).
    bool Expired(Clock::time_point now) const { return m_bTotal && now >= m_total; }

private:
    uint32_t m_nInterval;
    bool m_bTotal = false;  // a plain flag: GCC takes an optional member for uninitialised here
    Clock::time_point m_total;
};

}  // namespace fennmere
