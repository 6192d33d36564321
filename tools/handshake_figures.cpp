// tazu-handshake-figures: how long a player waits to get in while the server
// is flooded with handshakes that never finish, with and without the
// handshake budget, for six kinds of flood. A measurement for owners and
// developers, not part of the suite (it takes minutes and its figures depend
// on the machine).
//
// The player is a RakNet client with its default attempts (12, half a second
// apart) that tries again after each failure, as a player would. The floods
// come from 127.0.0.x addresses, so the host must route all of 127/8 to
// loopback (Linux does).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "core/config.h"
#include "support/guarded_endpoint.h"
#include "support/raknet_craft.h"

namespace {

constexpr int FLOOD = 100;

}  // namespace

int main()
{
    const struct {
        const char* label;
        bool guard;
        const char* floodFrom;  // null: one port from each of 100 addresses
    } runs[] = {
        {"no budget, 100 ports of the player's address", false, "127.0.0.1"},
        {"no budget, 100 ports of another address", false, "127.0.0.2"},
        {"no budget, 100 other addresses", false, nullptr},
        {"budget, 100 ports of the player's address", true, "127.0.0.1"},
        {"budget, 100 ports of another address", true, "127.0.0.2"},
        {"budget, 100 other addresses", true, nullptr},
    };
    for (const auto& run : runs) {
        GuardedEndpoint server(HandshakeBudgetFromConfig(ServerConfig()), &SystemClock(), run.guard);
        if (!server.Started()) {
            std::fprintf(stderr, "the endpoint did not start\n");
            return 1;
        }
        std::vector<std::unique_ptr<craft::CHandshakeFlood>> floods;
        if (run.floodFrom) {
            floods.push_back(std::make_unique<craft::CHandshakeFlood>(run.floodFrom, FLOOD, server.Port()));
        } else {
            for (int i = 0; i < FLOOD; ++i) {
                const std::string address = "127.0.0." + std::to_string(2 + i);
                floods.push_back(std::make_unique<craft::CHandshakeFlood>(address.c_str(), 1, server.Port()));
            }
        }
        for (auto& flood : floods) {
            if (!flood->Sent()) {
                std::fprintf(stderr, "a flood address could not be bound\n");
                return 1;
            }
        }
        for (auto& flood : floods)
            flood->Answered(1, 200);

        RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor socket(0, "127.0.0.1");
        if (peer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED) {
            std::fprintf(stderr, "the player's peer did not start\n");
            return 1;
        }
        const char password = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        int attempts = 0;
        bool connected = false;
        while (!connected && elapsed() < 30.0) {
            ++attempts;
            peer->Connect("127.0.0.1", server.Port(), &password, 1);
            bool over = false;
            while (!over && elapsed() < 30.0) {
                server.Pump();
                for (RakNet::Packet* p = peer->Receive(); p; p = peer->Receive()) {
                    connected = connected || p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
                    over = over || connected || p->data[0] == ID_CONNECTION_ATTEMPT_FAILED;
                    peer->DeallocatePacket(p);
                }
                craft::PauseBriefly();
            }
        }
        std::printf("%-45s: %s after %.2f s, %d connection attempt(s)\n", run.label,
                    connected ? "connected" : "still out", elapsed(), attempts);
        peer->Shutdown(100);
        RakNet::RakPeerInterface::DestroyInstance(peer);
    }
    return 0;
}
