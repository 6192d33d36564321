// The message catalogue and the handler table built on it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/network.h"
#include "session/handler_table.h"
#include "shared/message_ids.h"

namespace {

// Checks the catalogue first through lookups by identifier and direction, then entry by entry as
// an array. The handler table is then held against the catalogue, and finally registered in a
// network object that dispatches by identifier. The two directions are counted and ordered apart,
// so one number may stand for a message in each.
TEST(MessageCatalogue, HolesFindNothing)
{
    // Holes: no client message 187 or 190..255; the server never sends 232
    // nor anything outside 147..251.
    for (int id : {144, 187, 190, 255, 257, 300})
        EXPECT_EQ(FindMessage(id, MSG_DIR_CLIENT_TO_SERVER), nullptr) << id;
    for (int id : {145, 146, 232, 252, 256})
        EXPECT_EQ(FindMessage(id, MSG_DIR_SERVER_TO_CLIENT), nullptr) << id;
}

TEST(MessageCatalogue, EachDirectionHasUniqueNamesAndIdentifiersInOrder)
{
    int counts[2] = {0, 0};
    std::set<std::string> names[2];
    std::set<int> ids[2];
    // Starting at -1 lets the first identifier pass, and one value per direction lets the two
    // directions be mixed in the array.
    int previous[2] = {-1, -1};
    for (size_t i = 0; i < g_nMessageCatalogueSize; ++i) {
        const MessageInfo& m = g_aMessageCatalogue[i];
        const int d = m.eDirection;
        // This has to stop the test on failure, because d indexes the two-element arrays below.
        ASSERT_TRUE(d == MSG_DIR_CLIENT_TO_SERVER || d == MSG_DIR_SERVER_TO_CLIENT);
        ++counts[d];
        EXPECT_TRUE(names[d].insert(m.szName).second) << "duplicate name " << m.szName;
        EXPECT_TRUE(ids[d].insert(m.nId).second) << "duplicate id " << m.nId;
        EXPECT_GT(m.nId, previous[d]) << m.szName;
        previous[d] = m.nId;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(m.szName).rfind("MSG_", 0), 0u) << m.szName;
        if (d == MSG_DIR_SERVER_TO_CLIENT) {
            EXPECT_GE(m.nId, 147);
            EXPECT_LE(m.nId, 251);
        } else {
            EXPECT_GE(m.nId, 145);
            EXPECT_LE(m.nId, 256);
        }
    }
    // With 187 and 190..255 left out, 145..256 leaves 145..186 (42), 188 and 189 (2) and 256 (1).
    EXPECT_EQ(counts[MSG_DIR_CLIENT_TO_SERVER], 45);
    EXPECT_EQ(counts[MSG_DIR_SERVER_TO_CLIENT], 104);  // 147..251 without 232
}

TEST(MessageHandlerTable, CoversEveryClientMessageOnce)
{
#if defined(__i386__)
    const size_t expected = 44;  // no handler for 189 on the 32-bit build
#else
    const size_t expected = 45;
#endif
    ASSERT_EQ(g_nMessageHandlerCount, expected);
    std::set<int> seen;
    for (size_t i = 0; i < g_nMessageHandlerCount; ++i) {
        const int id = g_aMessageHandlers[i].nId;
        EXPECT_NE(FindMessage(id, MSG_DIR_CLIENT_TO_SERVER), nullptr) << id;
        EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << id;
    }
#if defined(__i386__)
    EXPECT_EQ(seen.count(MSG_VEHICLE_STATUS_BIT_10), 0u);
#else
    EXPECT_EQ(seen.count(MSG_VEHICLE_STATUS_BIT_10), 1u);
#endif
}

int g_nCalls = 0;
void Counting(int, int, const uint8_t*, int) { ++g_nCalls; }

TEST(MessageHandlerTable, RegistersWhatItHasAndNothingElse)
{
    CNetwork network;
    const int registered = RegisterMessageHandlers(network);
    int nonNull = 0;
    // An entry may have a null handler. Such entries count towards the table's size but not
    // towards the number registered.
    for (size_t i = 0; i < g_nMessageHandlerCount; ++i)
        if (g_aMessageHandlers[i].pfnHandler)
            ++nonNull;
    EXPECT_EQ(registered, nonNull);

    // Identifiers outside the table stay free: 187 and 300 reach nothing.
    g_nCalls = 0;
    network.DispatchMessage(187, 0, 187, nullptr, 0);
    network.DispatchMessage(300, 0, 300, nullptr, 0);
    EXPECT_EQ(g_nCalls, 0);
    // Registration succeeds only if the table left 187 free, and the next dispatch must then reach
    // the new handler exactly once.
    ASSERT_TRUE(network.RegisterHandler(187, &Counting));
    network.DispatchMessage(187, 0, 187, nullptr, 0);
    EXPECT_EQ(g_nCalls, 1);
}

}  // namespace
