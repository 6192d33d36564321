// The main thread's share of the session journal's cost: recording one sent
// message (the digest of what the server sent) and one received message, as
// a pass at 100 players x 30 Hz does them (a relay of about 80 bytes to each
// viewer; an aim report of about 90 bytes in).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "journal/journal.h"
#include "journal/sent_digest.h"

namespace {

BitWriter Relay(int sender)
{
    BitWriter out;
    out.WriteU8(148);
    out.WriteU8(uint8_t(sender));
    for (int i = 0; i < 78; ++i)
        out.WriteU8(uint8_t(i * 7 + sender));
    return out;
}

void BM_DigestOfASentMessage(benchmark::State& state)
{
    CSentDigest digest;
    const BitWriter relay = Relay(1);
    int player = 0;
    for (auto _ : state) {
        digest.Add(SendTarget::Player, player, relay, 1, 1);
        if (++player == 100) {
            player = 0;
            if (digest.Chains().size() > 1000)
                digest.Clear();
        }
    }
}
BENCHMARK(BM_DigestOfASentMessage);

void BM_RecordAReceivedMessage(benchmark::State& state)
{
    char dir[] = "/tmp/tazu-bench-journal-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    CJournal journal;
    JournalSettings settings;
    settings.directory = std::string(dir) + "/journal";
    settings.session = "bench";
    if (!journal.Open(settings)) {
        state.SkipWithError("journal not opened");
        return;
    }
    uint8_t payload[90];
    for (int i = 0; i < 90; ++i)
        payload[i] = uint8_t(i);
    int n = 0;
    for (auto _ : state) {
        journal.OnMessage(n % 100, 148, 148, payload, sizeof payload);
        if (++n % 15 == 0)
            journal.BeginPass();  // about 15 reports come in per pass
    }
    journal.Close();
    std::system((std::string("rm -rf ") + dir).c_str());
}
BENCHMARK(BM_RecordAReceivedMessage);

}  // namespace

BENCHMARK_MAIN();
