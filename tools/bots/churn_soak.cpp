/*
 * Runs a server in a fresh temporary folder and loads it for a set time with bots that keep coming
 * and going and a steady stream of queries, printing a table row of figures each minute.
 * RunChurnSoak prepares the folder, starts the server, spreads the seats over worker threads
 * running RunSeats, and does the queries and the sampling itself. The threads share the atomic
 * Counters, a stop flag and one epoch from which both sides measure time. The order at the end
 * matters: stop the workers, join them, merge their private stats, and only then stop the server.
 */
#include "bots/churn_soak.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bots/bot.h"
#include "bots/proc_usage.h"
#include "content/file_digest.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WORKERS = 4;
constexpr uint64_t LEAVE_GRACE_US = 300000;  // the leave notice goes out before the peer stops

uint64_t MicrosecondsSince(Clock::time_point epoch)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

// What the clients did, summed over the workers.
struct Counters {
    LiveCounters live;
    std::atomic<int> online{0};
    std::atomic<uint64_t> leaves{0};
    std::atomic<uint64_t> downloads{0};      // store sets received complete
    std::atomic<uint64_t> downloadsAsked{0};
    std::atomic<uint64_t> chats{0};
};

// One player seat of the churn: a bot comes, stays a while, leaves, and
// after a pause the next one takes the seat under the same name.
struct Seat {
    std::unique_ptr<CBot> bot;
    uint64_t nextUs = 0;      // when the next step of its life is due
    bool leaving = false;
    bool downloading = false;
};

// One thread's share of the seats. Its thread fills stats without a lock, so RunChurnSoak reads
// them only after the join.
struct Worker {
    CLoadStats stats;
    std::vector<int> seats;
    std::thread thread;
};

// Takes each seat through arrival, stay, leave notice and pause, with nextUs holding the time of
// the next change. For example, a bot started at 10 s with a stay of 40 s is stopped at 50 s,
// destroyed at 50.3 s, and the seat is filled again between 51.3 and 55.3 s.
void RunSeats(Worker& worker, const BotOptions& botOptions, const ChurnSoakOptions& options, Counters& counters,
              Clock::time_point epoch, const std::atomic<bool>& stop)
{
    // Seeded from the worker's first seat, so the workers draw different sequences: with four or
    // more bots the seeds are 1 to 4.
    std::mt19937 random(uint32_t(worker.seats.empty() ? 1 : worker.seats.front() + 1));
    auto between = [&](double low, double high) {
        return uint64_t(std::uniform_real_distribution<double>(low, high)(random) * 1e6);
    };
    std::vector<Seat> seats(worker.seats.size());
    // Seat numbers run across all workers, so the arrivals interleave: seat 25 is due at 2,500,000
    // us whichever worker holds it.
    for (size_t i = 0; i < seats.size(); ++i)
        seats[i].nextUs = uint64_t(worker.seats[i]) * 100000;  // ten arrivals a second at first
    int onlineHere = 0;
    while (!stop.load()) {
        const uint64_t now = MicrosecondsSince(epoch);
        int online = 0;
        for (size_t i = 0; i < seats.size(); ++i) {
            Seat& seat = seats[i];
            if (!seat.bot) {
                if (now < seat.nextUs)
                    continue;
                seat.bot = std::make_unique<CBot>(worker.seats[i], botOptions, worker.stats, counters.live);
                // A download needs digests to ask for. The test for downloadOneIn > 0 must come
                // before the draw, whose range from 1 to downloadOneIn would be invalid at 0; with
                // 8, one join in eight downloads on average.
                seat.downloading = !botOptions.storeDigests.empty() && options.downloadOneIn > 0 &&
                                   std::uniform_int_distribution<int>(1, options.downloadOneIn)(random) == 1;
                seat.bot->SetDownload(seat.downloading);
                if (seat.downloading)
                    ++counters.downloadsAsked;
                seat.bot->Start(now);
                seat.leaving = false;
                seat.nextUs = now + between(options.lifeMinSeconds, options.lifeMaxSeconds);
            }
            seat.bot->Step(now, true);
            const CBot::State state = seat.bot->GetState();
            if (state == CBot::State::Running)
                ++online;
            // A refused or dropped bot ends its stay at once but goes through the same leave and
            // pause, so the seat is not refilled in a tight loop. It counts as a leave as well.
            const bool dropped = state == CBot::State::Refused || state == CBot::State::Disconnected;
            if (!seat.leaving && (now >= seat.nextUs || dropped)) {
                // Asked before Stop, and only on the way into leaving, so one bot's download is
                // counted once.
                if (seat.downloading && seat.bot->Downloaded())
                    ++counters.downloads;
                seat.bot->Stop();
                seat.leaving = true;
                seat.nextUs = now + LEAVE_GRACE_US;
                ++counters.leaves;
            } else if (seat.leaving && now >= seat.nextUs) {
                seat.bot.reset();
                seat.nextUs = now + between(1.0, 5.0);
            }
        }
        // Adds only the change since the last pass, as the total is shared by the workers: going
        // from 20 running bots to 18 adds -2.
        counters.online += online - onlineHere;
        onlineHere = online;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (Seat& seat : seats) {
        if (!seat.bot || seat.leaving)
            continue;
        if (seat.downloading && seat.bot->Downloaded())
            ++counters.downloads;
        seat.bot->Stop();
    }
    // One wait serves all the bots stopped above; without it, clearing the seats would destroy
    // them right after Stop.
    std::this_thread::sleep_for(std::chrono::microseconds(LEAVE_GRACE_US));
    seats.clear();
    counters.online -= onlineHere;
}

// Server-browser questions from one socket: info, players and ping
// in turn; answers are counted as they come.
class CQueryClient {
public:
    // The socket stays unconnected and each send names the loopback address. If it can't be
    // opened, m_fd stays negative and Send and Receive do nothing.
    explicit CQueryClient(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        m_server.sin_family = AF_INET;
        m_server.sin_port = htons(port);
        m_server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~CQueryClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    void Send()
    {
        // The count of sent requests picks the opcode, so a send that fails is tried again with
        // the same one.
        static const char OPCODES[] = {'i', 'c', 'p'};
        uint8_t request[15] = {'T', 'A', 'Z', 'U', 127, 0, 0, 1, 0, 0, 'i', 1, 2, 3, 4};
        // Bytes 8 and 9 take the port in network order, as sin_port holds it. A 'p' request is 15
        // bytes long; the others end after the opcode, at 11.
        std::memcpy(request + 8, &m_server.sin_port, 2);
        request[10] = uint8_t(OPCODES[m_ullSent % sizeof OPCODES]);
        const size_t length = request[10] == 'p' ? 15 : 11;
        if (m_fd >= 0 && sendto(m_fd, request, length, 0, reinterpret_cast<const sockaddr*>(&m_server),
                                sizeof m_server) == ssize_t(length))
            ++m_ullSent;
    }
    void Receive()
    {
        uint8_t reply[4096];
        // Empties the socket without blocking, since the caller's loop also does the sampling.
        // Datagrams are counted, not parsed or matched to requests.
        while (m_fd >= 0 && recv(m_fd, reply, sizeof reply, MSG_DONTWAIT) > 0)
            ++m_ullAnswered;
    }
    uint64_t Sent() const { return m_ullSent; }
    uint64_t Answered() const { return m_ullAnswered; }

private:
    int m_fd = -1;
    sockaddr_in m_server{};
    uint64_t m_ullSent = 0, m_ullAnswered = 0;
};

int OpenDescriptors(int pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

// The newest perf plugin report after `offset` in the log (moving the
// offset past it); false when there is none yet.
bool NewestTickLine(const std::string& logPath, long& offset, double& p50, double& p99, double& max, double& cpu99)
{
    std::ifstream log(logPath, std::ios::binary);
    if (!log)
        return false;
    log.seekg(offset);
    std::string line;
    bool found = false;
    while (std::getline(log, line)) {
        if (log.eof())
            break;  // a line still being written
        // The 1 is the newline that getline removes: lines of 40 and 25 characters move the offset
        // by 67. An unfinished last line is not counted, so the next call reads it from its start.
        offset += long(line.size()) + 1;
        const size_t at = line.find("tick p50 ");
        double cpu50 = 0, cpuMax = 0;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "tick p50 %lf ms p99 %lf ms max %lf ms, cpu p50 %lf ms p99 %lf ms max %lf ms",
                        &p50, &p99, &max, &cpu50, &cpu99, &cpuMax) == 6)
            found = true;
    }
    return found;
}

// A store of two archives of random bytes; their digests for the bots.
bool WriteStore(const std::string& directory, std::vector<std::array<uint8_t, 20>>& digests)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(directory + "/store/vehicles", error);
    fs::create_directories(directory + "/store/weapons", error);
    const std::pair<const char*, size_t> files[] = {{"store/vehicles/v6401_t0_p3_soak.7z", 3u << 20},
                                                    {"store/weapons/w120_s5_l23_soak.7z", 1u << 19}};
    std::mt19937 random(7);
    for (const auto& file : files) {
        std::vector<char> bytes(file.second);
        for (char& b : bytes)
            b = char(random());
        std::ofstream out(directory + "/" + file.first, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out)
            return false;
        digests.push_back(DigestBytes(bytes.data(), bytes.size()));
    }
    return true;
}

}  // namespace

int RunChurnSoak(const ChurnSoakOptions& options)
{
    const std::string here = ExecutableDirectory();
    const std::string server = options.serverPath.empty() ? here + "/../tazu-server" : options.serverPath;
    const std::string perf = options.perfPlugin.empty() ? here + "/../examples/plugins/perf.so" : options.perfPlugin;
    if (access(server.c_str(), X_OK) != 0 || access(perf.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "tazu-soak: the soak needs %s and %s (see --server and --perf-plugin)\n",
                     server.c_str(), perf.c_str());
        return 2;
    }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tazu-soak-server-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string directory = pattern;
    const uint16_t port = FreeUdpPort();
    BotOptions bots;
    bots.port = port;
    bots.bots = options.bots;
    bots.rateHz = options.rateHz;
    bots.chatSeconds = options.chatSeconds;
    {
        // The config stream closes at the end of this block, so server.cfg is written out before
        // the server starts.
        std::error_code error;
        std::filesystem::create_directories(directory + "/plugins", error);
        std::filesystem::copy_file(perf, directory + "/plugins/perf.so", error);
        std::ofstream config(directory + "/server.cfg");
        // Every query from the one source is answered, so that the count
        // of answers shows the server kept up.
        config << "port " << port << "\nmaxplayers 100\nbindhost 127.0.0.1\nplugins perf\nquery_rate 0\n"
               << "query_burst 1000\nhandshakes_per_address 0\n";
        if (!config || !WriteStore(directory, bots.storeDigests)) {
            std::fprintf(stderr, "tazu-soak: could not prepare %s\n", directory.c_str());
            return 1;
        }
    }
    // Set before the fork, as the server gets its environment from this process.
    setenv("TAZU_PERF_SECONDS", "60", 1);
    std::vector<std::string> argv = {server};
    if (geteuid() == 0)
        argv.push_back("-allow-server-runas-root");
    // Started before the worker threads exist: the child still allocates memory between fork and
    // execv, which could hang if another thread held the allocator's lock at the fork.
    const int pid = StartProgram(argv, directory, directory + "/output.txt");
    if (pid < 0) {
        std::fprintf(stderr, "tazu-soak: could not start %s\n", server.c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fprintf(stderr, "tazu-soak: %s (pid %d) on 127.0.0.1:%u, folder %s\n", server.c_str(), pid, unsigned(port),
                 directory.c_str());

    Counters counters;
    std::atomic<bool> stop{false};
    const Clock::time_point epoch = Clock::now();
    std::vector<std::unique_ptr<Worker>> workers;
    for (int w = 0; w < WORKERS; ++w)
        workers.push_back(std::make_unique<Worker>());
    // Dealt round in turn: with 100 bots, worker 0 gets seats 0, 4, 8 and so on, 25 in all.
    for (int i = 0; i < options.bots; ++i)
        workers[size_t(i % WORKERS)]->seats.push_back(i);
    for (auto& worker : workers)
        worker->thread = std::thread(RunSeats, std::ref(*worker), std::cref(bots), std::cref(options),
                                     std::ref(counters), epoch, std::cref(stop));

    std::printf("| minute | online | joins | leaves | downloads | queries sent / answered | RSS KiB | fds | "
                "CPU %% | tick p50 / p99 / max ms | tick CPU p99 ms |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    CQueryClient queries(port);
    const std::string logPath = directory + "/server_log.txt";
    long logOffset = 0;
    const uint64_t endUs = uint64_t(options.minutes * 60e6);
    // 20 queries a second give a step of 50,000 us; 0 turns the queries off.
    const uint64_t queryEveryUs = options.queriesPerSecond > 0 ? uint64_t(1e6 / options.queriesPerSecond) : 0;
    uint64_t nextQueryUs = 0, nextSampleUs = 60000000;
    uint64_t lastJoins = 0, lastLeaves = 0, lastDownloads = 0, lastSent = 0, lastAnswered = 0;
    double lastCpu = ProcessCpuSeconds(pid);
    long rssFirst = -1, rssMin = -1, rssMax = -1;
    int fdMin = -1, fdMax = -1, minute = 0;
    bool alive = true;
    while (alive) {
        const uint64_t now = MicrosecondsSince(epoch);
        if (queryEveryUs && now >= nextQueryUs) {
            queries.Send();
            // Advances from the due time, not from now, so a late pass is made up for on the
            // passes after it, one request each.
            nextQueryUs += queryEveryUs;
        }
        queries.Receive();
        if (now >= nextSampleUs) {
            ++minute;
            const long rss = ProcessResidentKiB(pid);
            const int fds = OpenDescriptors(pid);
            const double cpu = ProcessCpuSeconds(pid);
            // A server that has exited but has not been waited for shows no resident size, so rss
            // is -1 and the loop ends after this row.
            alive = rss >= 0 && cpu >= 0;
            double p50 = -1, p99 = -1, max = -1, cpu99 = -1;
            NewestTickLine(logPath, logOffset, p50, p99, max, cpu99);
            const uint64_t joins = uint64_t(counters.live.joined.load()), leaves = counters.leaves.load();
            const uint64_t downloads = counters.downloads.load();
            // CPU is the share of one core over the 60 s step: 12.0 s rising to 15.0 s gives 5.0
            // %.
            std::printf("| %d | %d | %llu | %llu | %llu | %llu / %llu | %ld | %d | %.1f | %.2f / %.2f / %.2f | %.2f |\n",
                        minute, counters.online.load(), (unsigned long long)(joins - lastJoins),
                        (unsigned long long)(leaves - lastLeaves), (unsigned long long)(downloads - lastDownloads),
                        (unsigned long long)(queries.Sent() - lastSent),
                        (unsigned long long)(queries.Answered() - lastAnswered), rss, fds,
                        (cpu - lastCpu) / 60.0 * 100.0, p50, p99, max, cpu99);
            std::fflush(stdout);
            // The first sample counted is that of minute 6; -1 marks values not set yet.
            if (minute > 5) {  // after the warm-up: the plateau
                rssMin = rssMin < 0 ? rss : std::min(rssMin, rss);
                rssMax = std::max(rssMax, rss);
                fdMin = fdMin < 0 ? fds : std::min(fdMin, fds);
                fdMax = std::max(fdMax, fds);
                if (rssFirst < 0)
                    rssFirst = rss;
            }
            lastJoins = joins;
            lastLeaves = leaves;
            lastDownloads = downloads;
            lastSent = queries.Sent();
            lastAnswered = queries.Answered();
            lastCpu = cpu;
            nextSampleUs += 60000000;
        }
        // Tested after the sample, so a run of 1 minute still prints its row, which is due at the
        // same 60,000,000 us.
        if (now >= endUs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The server is still up while the workers finish, so that it can receive the leave notices.
    stop.store(true);
    CLoadStats total;
    for (auto& worker : workers) {
        worker->thread.join();
        total.Merge(worker->stats);
    }
    // Called even when the server has died, to reap it. It returns true then too, which is why
    // alive is asked first below.
    const bool endedCleanly = StopProgram(pid, 10000);
    uint64_t refused = 0;
    for (const auto& refusal : total.refusals)
        refused += uint64_t(refusal.second);
    std::printf("\njoins %d, downloads %llu of %llu asked, chat lines sent %llu, received %llu, queries %llu sent / %llu "
                "answered, refusals %llu, dropped after joining %d\n",
                counters.live.joined.load(), (unsigned long long)counters.downloads.load(),
                (unsigned long long)counters.downloadsAsked.load(), (unsigned long long)total.chatSent,
                (unsigned long long)total.chatReceived, (unsigned long long)queries.Sent(),
                (unsigned long long)queries.Answered(), (unsigned long long)refused, total.disconnects);
    for (const auto& refusal : total.refusals)
        std::printf("  refused: %s x%d\n", refusal.first.c_str(), refusal.second);
    if (rssFirst >= 0)
        std::printf("after minute 5: RSS %ld..%ld KiB (first %ld), open fds %d..%d\n", rssMin, rssMax, rssFirst, fdMin,
                    fdMax);
    std::printf("server %s\n", !alive ? "died during the soak" : endedCleanly ? "stopped cleanly" : "had to be killed");
    if (!options.keep) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    return alive && endedCleanly ? 0 : 1;
}
