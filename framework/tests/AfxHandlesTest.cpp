#include "AfxHandles.h"
#include <gtest/gtest.h>

namespace {

// What another holder can take while the guard holds the lock: a reader always can beside a
// shared guard, nobody beside an exclusive one.
struct Taken
{
    bool bShared;
    bool bExclusive;
};

Taken TryOthers(SRWLOCK& lock)
{
    Taken t = {};
    if ((t.bShared = ::TryAcquireSRWLockShared(&lock) != 0))
        ::ReleaseSRWLockShared(&lock);
    if ((t.bExclusive = ::TryAcquireSRWLockExclusive(&lock) != 0))
        ::ReleaseSRWLockExclusive(&lock);
    return t;
}

} // namespace

TEST(LockGuards, HoldTheirModeForTheirScopeOnly)
{
    SRWLOCK lock = SRWLOCK_INIT;
    {
        CSharedLockGuard guard(lock);
        Taken t = TryOthers(lock);
        EXPECT_TRUE(t.bShared);
        EXPECT_FALSE(t.bExclusive);
    }
    {
        CExclusiveLockGuard guard(lock);
        Taken t = TryOthers(lock);
        EXPECT_FALSE(t.bShared);
        EXPECT_FALSE(t.bExclusive);
    }
    Taken t = TryOthers(lock);
    EXPECT_TRUE(t.bShared);
    EXPECT_TRUE(t.bExclusive);
}
