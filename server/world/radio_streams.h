#pragma once
// CRadioStreamTable: the internet radio stations 11 to 30 that a game mode
// offers besides the game's own (0 to 10). Every change goes to every
// client at once (227); a joining client gets the whole table.
#include <cstdint>
#include <string>

class IMessageSink;
class BitWriter;

constexpr int RADIO_FIRST_STATION = 11;
constexpr int RADIO_LAST_STATION = 30;
constexpr int RADIO_STATION_COUNT = RADIO_LAST_STATION - RADIO_FIRST_STATION + 1;
// Kind number of OnEntityCreatedOrDeleted; the id reported is station - 11.
constexpr int RADIO_PLUGIN_KIND = 4;
constexpr size_t RADIO_NAME_SIZE = 24;       // 23 characters and the NUL
constexpr size_t RADIO_URL_WIRE_MAX = 255;   // longer addresses are sent cut

class CRadioStreamTable {
public:
    explicit CRadioStreamTable(IMessageSink& sink) : m_sink(sink) {}
    CRadioStreamTable(const CRadioStreamTable&) = delete;
    CRadioStreamTable& operator=(const CRadioStreamTable&) = delete;

    static bool IsValidStation(int station) { return station >= RADIO_FIRST_STATION && station <= RADIO_LAST_STATION; }

    // Replaces whatever the station held (silently), keeps the address whole
    // and the name cut to 23 characters, tells everybody and the plugins.
    // False (nothing changes) for an invalid station or a missing text.
    bool Create(int station, const char* name, const char* url, bool flag);
    // False for an invalid or empty station; otherwise frees it, sends the
    // empty form to everybody and tells the plugins.
    bool Delete(int station);
    bool Exists(int station) const;
    // Every station in use, in ascending order, to one player (join).
    void SendAll(int playerId) const;

    // The stored values (empty texts for a free or invalid station).
    const char* GetName(int station) const;
    const char* GetUrl(int station) const;
    bool GetFlag(int station) const;

private:
    struct Entry {
        bool bInUse = false;
        char szName[RADIO_NAME_SIZE] = {};
        std::string strUrl;
        bool bFlag = false;
    };
    const Entry* Find(int station) const { return IsValidStation(station) ? &m_aEntries[station - RADIO_FIRST_STATION] : nullptr; }
    static void Write(BitWriter& out, int station, const Entry& entry);

    IMessageSink& m_sink;
    Entry m_aEntries[RADIO_STATION_COUNT];
};
