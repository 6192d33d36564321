/*
 * Puts a set of bots on a server, waits for them to get in and settle, measures for a set time and
 * gathers the results. RunLoad builds the bots and hands each worker thread its share; RunWorker
 * starts and steps them. RunLoad alone moves the shared phase forward, and the workers read it on
 * each pass to know whether to measure or to stop. Each worker fills its own stats, merged after
 * its join, while LiveCounters give the totals during the run.
 */
#include "bots/load_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bots/proc_usage.h"

namespace {

enum Phase : int { PHASE_JOIN = 0, PHASE_MEASURE = 1, PHASE_STOP = 2 };

using Clock = std::chrono::steady_clock;

uint64_t MicrosecondsSince(Clock::time_point epoch)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

// indexes[i] is the run-wide number of bots[i], so the two lists have to grow together.
struct Worker {
    CLoadStats stats;
    std::vector<std::unique_ptr<CBot>> bots;
    std::vector<int> indexes;
    std::thread thread;
};

void RunWorker(Worker& worker, const RunOptions& options, Clock::time_point epoch, std::atomic<int>& phase)
{
    std::vector<bool> started(worker.bots.size(), false);
    while (phase.load() != PHASE_STOP) {
        const uint64_t now = MicrosecondsSince(epoch);
        // Read once per pass, so the bots stepped in one pass are all told the same.
        const bool measuring = phase.load() == PHASE_MEASURE;
        for (size_t i = 0; i < worker.bots.size(); ++i) {
            if (!started[i]) {
                // Bot n starts n / joinPerSecond seconds into the run.
                if (double(now) < double(worker.indexes[i]) / options.joinPerSecond * 1e6)
                    continue;
                worker.bots[i]->Start(now);
                started[i] = true;
            }
            worker.bots[i]->Step(now, measuring);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& bot : worker.bots)
        bot->Stop();
    // Let the notices go out before the peers shut down.
    const uint64_t until = MicrosecondsSince(epoch) + 200000;
    // The bots are still stepped during this wait, but with measuring off, as the window has
    // closed.
    while (MicrosecondsSince(epoch) < until) {
        for (auto& bot : worker.bots)
            bot->Step(MicrosecondsSince(epoch), false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Destroys the bots on this thread, before the join after which RunLoad merges the stats.
    worker.bots.clear();
}

// With overwrite, a carriage return redraws the same line, and the three spaces cover what a
// slightly longer line left behind.
void PrintProgress(const LiveCounters& live, int bots, double seconds, const char* phase, uint64_t sentPerSecond,
                   uint64_t relaysPerSecond, bool overwrite)
{
    std::fprintf(stderr, "%s[%6.1f s %-9s] joined %d/%d  refused %d  disconnected %d  sent %llu/s  relays %llu/s%s",
                 overwrite ? "\r" : "", seconds, phase, live.joined.load(), bots, live.refused.load(),
                 live.disconnected.load(), (unsigned long long)sentPerSecond, (unsigned long long)relaysPerSecond,
                 overwrite ? "   " : "\n");
    std::fflush(stderr);
}

}  // namespace

RunResult RunLoad(const RunOptions& options, int pid)
{
    RunResult result;
    result.bots = options.bots.bots;
    LiveCounters live;
    std::atomic<int> phase{PHASE_JOIN};
    const Clock::time_point epoch = Clock::now();

    // No more threads than bots, but at least one: 2 bots with 4 threads use 2, and 0 bots use 1.
    const int threadCount = std::max(1, std::min(options.threads, options.bots.bots));
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threadCount; ++t)
        workers.push_back(std::make_unique<Worker>());
    for (int i = 0; i < options.bots.bots; ++i) {
        Worker& worker = *workers[size_t(i % threadCount)];
        worker.bots.push_back(std::make_unique<CBot>(i, options.bots, worker.stats, live));
        worker.indexes.push_back(i);
    }
    for (auto& worker : workers)
        worker->thread = std::thread(RunWorker, std::ref(*worker), std::cref(options), epoch, std::ref(phase));

    const bool overwrite = isatty(STDERR_FILENO) != 0;
    const int progressEveryMs = overwrite ? 1000 : 5000;
    uint64_t lastSent = 0, lastRelays = 0;
    double cpuStart = -1.0;
    uint64_t windowStartUs = 0;
    uint64_t joinedUs = 0;  // when everybody had joined (or the join time ran out)
    uint64_t nextProgressUs = uint64_t(progressEveryMs) * 1000;
    for (;;) {
        // The phases change on these 50 ms steps, so the window can run a little over
        // durationSeconds; its real length is what gets recorded and divided by.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint64_t now = MicrosecondsSince(epoch);
        const int current = phase.load();
        if (current == PHASE_JOIN) {
            // Refusals count too, or one refused bot would hold the run until the join timeout.
            const bool allIn = live.joined.load() + live.refused.load() >= options.bots.bots;
            if (joinedUs == 0 && (allIn || double(now) >= options.joinTimeoutSeconds * 1e6))
                joinedUs = now;
            // With 3 s to settle, a run whose joins end at 4.2 s opens its window at about 7.2 s.
            if (joinedUs != 0 && double(now - joinedUs) >= options.settleSeconds * 1e6) {
                phase.store(PHASE_MEASURE);
                windowStartUs = now;
                if (options.onWindow)
                    options.onWindow(true);
                if (pid > 0)
                    cpuStart = ProcessCpuSeconds(pid);
            }
        } else if (double(now - windowStartUs) >= options.durationSeconds * 1e6) {
            result.windowSeconds = double(now - windowStartUs) / 1e6;
            // cpuStart stays negative when no process is given or its first reading failed. 6 CPU
            // seconds over a 30 s window make 20 %.
            if (pid > 0 && cpuStart >= 0) {
                const double cpuEnd = ProcessCpuSeconds(pid);
                result.process.measured = cpuEnd >= 0;
                result.process.cpuPercent = (cpuEnd - cpuStart) / result.windowSeconds * 100.0;
            }
            if (options.onWindow)
                options.onWindow(false);
            phase.store(PHASE_STOP);
            break;
        }
        // A failed reading gives -1, which can't beat the 0 that rssKiB starts from.
        if (pid > 0 && current == PHASE_MEASURE)
            result.process.rssKiB = std::max(result.process.rssKiB, ProcessResidentKiB(pid));
        if (options.progress && now >= nextProgressUs) {
            const double span = double(progressEveryMs) / 1000.0;
            const uint64_t sent = live.sent.load(), relays = live.relays.load();
            PrintProgress(live, options.bots.bots, double(now) / 1e6, current == PHASE_MEASURE ? "measuring" : joinedUs ? "settling" : "joining",
                          uint64_t(double(sent - lastSent) / span), uint64_t(double(relays - lastRelays) / span),
                          overwrite);
            lastSent = sent;
            lastRelays = relays;
            nextProgressUs += uint64_t(progressEveryMs) * 1000;
        }
    }
    for (auto& worker : workers) {
        worker->thread.join();
        result.stats.Merge(worker->stats);
    }
    if (options.progress && overwrite)
        std::fprintf(stderr, "\n");
    return result;
}
