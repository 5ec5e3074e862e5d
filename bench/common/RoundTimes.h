// The times of a benchmark's rounds by name, for the summary it prints at its end: each round
// is timed by the body (in seconds) and counted under the name.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace tb::bench {

inline std::map<std::string, std::pair<double, int>> &roundTotals()
{
    static std::map<std::string, std::pair<double, int>> totals;
    return totals;
}

// The mean time of a name's rounds; 0 when none ran.
inline double meanSeconds(const std::string &name)
{
    auto found = roundTotals().find(name);
    return found == roundTotals().end() || found->second.second == 0 ? 0 : found->second.first / found->second.second;
}

// Runs the rounds of `state`, each timed by body(); skipped with `whyNot` when that is not empty.
template <typename Body>
void timedRounds(benchmark::State &state, const std::string &name, const std::string &whyNot, Body body)
{
    if (!whyNot.empty()) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    for (auto _ : state) {
        const double seconds = body();
        state.SetIterationTime(seconds);
        roundTotals()[name].first += seconds;
        roundTotals()[name].second += 1;
    }
}

} // namespace tb::bench
