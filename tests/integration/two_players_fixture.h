#pragma once
// TwoPlayersServer: an in-process server with Alice and Bob joined quietly,
// each then put in place by the test's own way (spawned through class
// selection, or marked spawned and moved) at (0, 0) and (bobX, 0).
#include <gtest/gtest.h>

#include <utility>

#include "support/server_fixture.h"
#include "support/server_messages.h"

class CPlayer;

class TwoPlayersServer : public ::testing::Test {
protected:
    explicit TwoPlayersServer(ServerOptions options = ServerOptions()) : m_fixture(std::move(options)) {}

    using PlaceFn = CPlayer* (*)(ServerFixture&, TestClient&, float x, float y);
    // Fatal failures end the caller's SetUp through ASSERT_NO_FATAL_FAILURE.
    void JoinAndPlace(PlaceFn place, float bobX)
    {
        ASSERT_TRUE(m_fixture.Started());
        m_a = QuietPlayer(m_fixture, "Alice");
        m_b = QuietPlayer(m_fixture, "Bob");
        ASSERT_NE(m_a, nullptr);
        ASSERT_NE(m_b, nullptr);
        m_pa = place(m_fixture, *m_a, 0.0f, 0.0f);
        m_pb = place(m_fixture, *m_b, bobX, 0.0f);
        ASSERT_NE(m_pa, nullptr);
        ASSERT_NE(m_pb, nullptr);
    }

    ServerFixture m_fixture;
    TestClient* m_a = nullptr;
    TestClient* m_b = nullptr;
    CPlayer* m_pa = nullptr;
    CPlayer* m_pb = nullptr;
};
