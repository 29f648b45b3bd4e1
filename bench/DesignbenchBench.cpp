// The test program's expander benchmark: creating the two lists of cell
// expanders and deleting them on a pool of two threads, and that deletion
// against the same deletion on one thread. The argument is the routine's
// count per list; a row the free memory cannot hold is skipped.
#include <benchmark/benchmark.h>

#include <chrono>

#include "designbench/HExpanderBench.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool roomFor(benchmark::State &state, qint64 countPerList)
{
    if (availableMemoryBytes() >= expanderBenchNeedBytes(countPerList))
        return true;
    state.SkipWithError("the available memory does not hold both lists");
    return false;
}

// Seconds to create two lists of count expanders each.
double create(HExpanderList &first, HExpanderList &second, qint64 count)
{
    const Clock::time_point start = Clock::now();
    createExpanders(first, count);
    createExpanders(second, count);
    return secondsSince(start);
}

double remove(HExpanderList &first, HExpanderList &second, int threads)
{
    const Clock::time_point start = Clock::now();
    deleteExpanders({&first, &second}, threads);
    return secondsSince(start);
}

// The routine's two phases; the iteration time is both together.
void BM_ExpanderRoutine(benchmark::State &state)
{
    const qint64 count = state.range(0);
    if (!roomFor(state, count))
        return;
    double creating = 0;
    double deleting = 0;
    for (auto _ : state) {
        HExpanderList first;
        HExpanderList second;
        const double c = create(first, second, count);
        const double d = remove(first, second, 2);
        state.SetIterationTime(c + d);
        creating += c;
        deleting += d;
    }
    const double made = double(2 * count) * double(state.iterations());
    state.counters["creations_per_s"] = made / creating;
    state.counters["deletions_per_s"] = made / deleting;
    state.counters["need_bytes"] = double(expanderBenchNeedBytes(count));
}

// The same lists deleted by one thread and then, made again, by two; the
// ratio is the one-thread time over the two-thread time.
void BM_ExpanderDeletionThreads(benchmark::State &state)
{
    const qint64 count = state.range(0);
    if (!roomFor(state, count))
        return;
    double oneThread = 0;
    double twoThreads = 0;
    for (auto _ : state) {
        HExpanderList first;
        HExpanderList second;
        create(first, second, count);
        const double one = remove(first, second, 1);
        first.clear();
        second.clear();
        create(first, second, count);
        const double two = remove(first, second, 2);
        state.SetIterationTime(one + two);
        oneThread += one;
        twoThreads += two;
    }
    const double deleted = double(2 * count) * double(state.iterations());
    state.counters["one_thread_deletions_per_s"] = deleted / oneThread;
    state.counters["two_thread_deletions_per_s"] = deleted / twoThreads;
    state.counters["two_thread_speedup"] = oneThread / twoThreads;
}

} // namespace

// The large rows hold 2e7 expanders at once: one pass each.
BENCHMARK(BM_ExpanderRoutine)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ExpanderRoutine)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ExpanderDeletionThreads)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ExpanderDeletionThreads)->Arg(10000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
