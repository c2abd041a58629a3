/*
 * Checks that a fresh in-memory database already carries user version 99.
 */
#include "data/app_database.h"

#include <gtest/gtest.h>

TEST(AppDatabaseSmoke, FreshInMemoryHasVersion99)
{
    auto db = AppDatabase::inMemory();
    EXPECT_EQ(db->connection().userVersion(), 99);
}
