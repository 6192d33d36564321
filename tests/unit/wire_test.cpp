#include <gtest/gtest.h>

#include "shared/wire.h"

TEST(Wire, Placeholder) { EXPECT_TRUE(true); }
