// Handling overrides: storage and read-back of integer and float rules,
// defaults and the option-bit rules, the model and vehicle tables, their
// withdrawals, and the batches of message 222.
#include <cstring>

#include "content/handling_rules.h"
#include "shared/message_ids.h"
#include "shared/wire.h"
#include "vehicle_fixture.h"
#include "world/vehicle_handling.h"

namespace {

// The word is the raw 32 bits from the wire. Whether they hold an integer or a float depends on
// the rule, so tests give float values through FloatBits and compare bits, not rounded numbers.
struct Rule {
    int id, rule;
    uint32_t word;
    bool operator==(const Rule& o) const { return id == o.id && rule == o.rule && word == o.word; }
};

// Every 222 sent, decoded; a malformed one fails the test.
std::vector<std::vector<Rule>> Batches(const CRecordingVehicleHost& host, std::vector<int>* recipients = nullptr)
{
    std::vector<std::vector<Rule>> out;
    for (const HostSent& m : host.With(MSG_HANDLING_RULES)) {
        BitReader in(m.bytes);
        // Skips the message id, which With has already matched.
        in.ReadU8();
        const int count = in.ReadU8();
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 20);
        // Two bytes of id and count, then seven for each rule: two for the id, one for the rule,
        // four for the word. Three rules make 23 bytes, so trailing or missing bytes show up here.
        EXPECT_EQ(m.bytes.size(), 2u + 7u * count);
        EXPECT_EQ(m.reliability, REL_RELIABLE);
        std::vector<Rule> batch;
        for (int i = 0; i < count; ++i) {
            // The id and the rule are read in statements of their own, which keeps the reads in
            // wire order ahead of the word.
            const int id = in.ReadU16();
            const int rule = in.ReadU8();
            batch.push_back({id, rule, in.ReadU32()});
        }
        out.push_back(batch);
        // One entry for each message, in the same order as the batches; -1 stands for a send to
        // everyone.
        if (recipients)
            recipients->push_back(m.to);
    }
    return out;
}

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float f)
{
    uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    return word;
}

using HandlingTest = VehicleTest;

TEST_F(HandlingTest, IntegerAndFloatRulesStoreAndReadBack)
{
    // Rule 12 is an integer rule, so the fraction is dropped and 6.9 is stored as 6.
    EXPECT_TRUE(SetModelRule(*m_vehicles, 130, 12, 6.9));
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 12), 6.0);
    EXPECT_TRUE(SetModelRule(*m_vehicles, 130, 13, 6.9));
    // Rule 13 is a float rule. The value passes through 32 bits, so what comes back is 6.9f
    // widened to double, which is not equal to 6.9.
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 13), static_cast<double>(6.9f));
    EXPECT_TRUE(SetModelRule(*m_vehicles, 130, 28, -1.0));
    // Integer rules read back unsigned: -1 is stored as 0xFFFFFFFF and returned as 4294967295.
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 28), 4294967295.0);
    EXPECT_TRUE(SetModelRule(*m_vehicles, 130, 12, 6.9));  // unchanged, sent again
    std::vector<int> to;
    EXPECT_EQ(Batches(m_host, &to), (std::vector<std::vector<Rule>>{{{130, 12, 6}},
                                                                    {{130, 13, FloatBits(6.9f)}},
                                                                    {{130, 28, 0xFFFFFFFFu}},
                                                                    {{130, 12, 6}}}));
    EXPECT_EQ(to, (std::vector<int>{-1, -1, -1, -1}));

    m_host.sent.clear();
    // Model 165 takes no rules, and rules 0 and 34 lie just outside 1 to 33. A refused rule must
    // not be sent either, hence the cleared list.
    EXPECT_FALSE(SetModelRule(*m_vehicles, 165, 1, 1.0));
    EXPECT_FALSE(SetModelRule(*m_vehicles, 130, 0, 1.0));
    EXPECT_FALSE(SetModelRule(*m_vehicles, 130, 34, 1.0));
    EXPECT_TRUE(m_host.sent.empty());
}

TEST_F(HandlingTest, DefaultsComeFromTheTableAndTheServerOptions)
{
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 1), 1700.0);
    // Defaults come back as exact doubles. Had they passed through a float, as a stored rule does,
    // 0.85 would not compare equal.
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 9), 0.85);
    EXPECT_EQ(GetModelRule(*m_vehicles, 130, 28), 49163.0);
    EXPECT_EQ(GetModelRule(*m_vehicles, 166, 25), -0.11);
    EXPECT_EQ(GetModelRule(*m_vehicles, 166, 28), 65795.0);
    // Reading a rule or a model that does not exist gives 0.0 and is no error, though setting one
    // is refused.
    EXPECT_EQ(GetModelRule(*m_vehicles, 236, 34), 0.0);
    EXPECT_EQ(GetModelRule(*m_vehicles, 165, 1), 0.0);
    struct Case {
        int rule;
        uint32_t bit;
    } cases[] = {{31, 0x80}, {32, 0x100}, {33, 0x08}};
    for (const Case& c : cases) {
        m_host.options = 0;
        EXPECT_EQ(GetModelRule(*m_vehicles, 130, c.rule), 0.0) << c.rule;
        // Exactly one bit is set at a time, so a rule that looked at another rule's bit would read
        // 0 here.
        m_host.options = c.bit;
        EXPECT_EQ(GetModelRule(*m_vehicles, 130, c.rule), 1.0) << c.rule;
        EXPECT_EQ(GetModelRule(*m_vehicles, 6400, c.rule), 0.0) << c.rule;  // custom models: always 0
    }
}

TEST_F(HandlingTest, WithdrawalsSendOnlyWhatExisted)
{
    // There is nothing to withdraw yet, so neither call may send.
    ResetModelRule(*m_vehicles, 130, 5);
    ResetModel(*m_vehicles, 130);
    EXPECT_TRUE(m_host.sent.empty());
    // Rule 5 is withdrawn on its own, rule 6 goes with its model, and the rule of model 131 must
    // survive both.
    SetModelRule(*m_vehicles, 130, 5, 1.0);
    SetModelRule(*m_vehicles, 130, 6, 1.0);
    SetModelRule(*m_vehicles, 131, 6, 1.0);
    m_host.sent.clear();
    ResetModelRule(*m_vehicles, 130, 5);
    EXPECT_FALSE(ModelRuleExists(*m_vehicles, 130, 5));
    ResetModel(*m_vehicles, 130);
    EXPECT_FALSE(ModelRuleExists(*m_vehicles, 130, 6));
    EXPECT_TRUE(ModelRuleExists(*m_vehicles, 131, 6));
    ResetAllHandling(*m_vehicles);
    ResetAllHandling(*m_vehicles);  // always sent
    // A withdrawal carries the word 0xFFFFFFFF. Rule 0 means all rules of the model, and id 0 with
    // rule 0 means the whole model table.
    EXPECT_EQ(Batches(m_host), (std::vector<std::vector<Rule>>{{{130, 5, 0xFFFFFFFFu}},
                                                               {{130, 0, 0xFFFFFFFFu}},
                                                               {{0, 0, 0xFFFFFFFFu}},
                                                               {{0, 0, 0xFFFFFFFFu}}}));
    EXPECT_TRUE(m_vehicles->GetModelRules().empty());
}

TEST_F(HandlingTest, VehicleRulesTakePrecedenceAndGoOnlyToItsViewers)
{
    CVehicle* v = MakeVehicle(130);
    // Two viewers, so each message about this vehicle should appear once for 3 and once for 4.
    m_host.viewers[v->GetId()] = {3, 4};
    EXPECT_FALSE(SetVehicleRule(*v, 34, 1.0));
    EXPECT_TRUE(m_host.sent.empty());
    SetModelRule(*m_vehicles, 130, 5, 2.0);
    EXPECT_TRUE(SetVehicleRule(*v, 5, 3.0));
    // The lookup goes from the vehicle's own rule to the model's rule to the default: rule 5 gives
    // 3.0 while the vehicle has its own and 2.0 once that is withdrawn, and rule 1, set nowhere,
    // gives the default 1700.
    EXPECT_EQ(GetVehicleRule(*v, 5), 3.0);
    EXPECT_EQ(GetVehicleRule(*v, 1), 1700.0);
    ResetVehicleRule(*v, 5);
    EXPECT_EQ(GetVehicleRule(*v, 5), 2.0);
    ResetVehicleRule(*v, 5);  // nothing left: nothing sent
    SetVehicleRule(*v, 7, 1.0);
    SetVehicleRule(*v, 8, 1.0);
    v->Respawn();  // keeps them
    EXPECT_TRUE(VehicleRuleExists(*v, 8));
    m_host.sent.clear();
    v->SendStreamIn(9);  // 233, then the vehicle's own rules
    EXPECT_EQ(m_host.sent.size(), 2u);
    EXPECT_EQ(m_host.sent[0].Id(), MSG_VEHICLE_CREATE);
    // The id field holds 10001 for this vehicle, where a model's rule holds the model number. Both
    // rules travel in one message in rule order, and rule 5 is missing because it was withdrawn.
    EXPECT_EQ(Batches(m_host), (std::vector<std::vector<Rule>>{{{10001, 7, FloatBits(1.0f)}, {10001, 8, FloatBits(1.0f)}}}));
    m_host.sent.clear();
    ResetVehicle(*v);
    // The second reset finds no rules and sends nothing, so two messages remain, one per viewer,
    // and not four.
    ResetVehicle(*v);
    std::vector<int> to;
    EXPECT_EQ(Batches(m_host, &to), (std::vector<std::vector<Rule>>{{{10001, 0, 0xFFFFFFFFu}}, {{10001, 0, 0xFFFFFFFFu}}}));
    EXPECT_EQ(to, (std::vector<int>{3, 4}));
}

TEST_F(HandlingTest, AJoiningPlayerGetsTheModelTableInBatchesOfTwenty)
{
    // An empty table sends no message at all, not one with a count of 0.
    SendModelRules(*m_vehicles, 2);
    EXPECT_TRUE(m_host.sent.empty());
    // Fills ten rules each for models 140 and 141 and five for 142. The last step, i = 24, sets
    // rule 5 of model 142 to 24.
    for (int i = 0; i < 25; ++i)
        SetModelRule(*m_vehicles, 140 + i / 10, 1 + i % 10, i);
    // Each rule set above was already sent to everyone; those messages are dropped so that only
    // the batches remain.
    m_host.sent.clear();
    SendModelRules(*m_vehicles, 2);
    std::vector<int> to;
    const auto batches = Batches(m_host, &to);
    // 25 rules make one full batch of 20 and one of 5. The size is asserted because the lines
    // below index into both.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 20u);
    EXPECT_EQ(batches[1].size(), 5u);
    EXPECT_EQ(batches[0][0], (Rule{140, 1, 0}));
    EXPECT_EQ(batches[1][4], (Rule{142, 5, FloatBits(24.0f)}));
    EXPECT_EQ(to, (std::vector<int>{2, 2}));
}

TEST_F(HandlingTest, AJoiningPlayerIsSentTheModelTableThroughThePool)
{
    struct CJoin final : IJoinHandling {
        CVehiclePool* pool = nullptr;
        void SendHandlingRules(int playerId) override { SendModelRules(*pool, playerId); }
    } join;
    join.pool = m_vehicles.get();
    m_players->SetJoinHandling(&join);
    // All 25 rules belong to one model here, so the batch limit also cuts through the middle of a
    // model.
    for (int i = 0; i < 25; ++i)
        SetModelRule(*m_vehicles, 150, 1 + i, 1.0);
    m_host.sent.clear();
    // Nothing in the test calls SendModelRules directly; adding the player has to trigger it
    // through the hook.
    AddPlayer(7);
    std::vector<int> to;
    const auto batches = Batches(m_host, &to);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].size(), 20u);
    EXPECT_EQ(batches[1].size(), 5u);
    EXPECT_EQ(to, (std::vector<int>{7, 7}));
    // The hook is a local object while the player pool belongs to the fixture, so it is taken out
    // before it goes out of scope.
    m_players->SetJoinHandling(nullptr);
}

}  // namespace
