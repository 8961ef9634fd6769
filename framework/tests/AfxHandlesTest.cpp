#include "AfxHandles.h"
#include <gtest/gtest.h>

#include <stdexcept>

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

namespace {

DWORD WINAPI ThrowingThread(LPVOID p)
{
    RunThreadBody([p]() {
        *static_cast<int*>(p) = 1;
        throw std::runtime_error("thrown on the thread");
    });
    return 7;   // reached only when the exception stayed inside the body
}

} // namespace

TEST(RunThreadBody, AnExceptionEndsTheBodyAndTheThreadProcedureGoesOn)
{
    int nRan = 0;
    HANDLE h = ::CreateThread(nullptr, 0, &ThrowingThread, &nRan, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(::WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    DWORD dwExit = 0;
    ::GetExitCodeThread(h, &dwExit);
    ::CloseHandle(h);
    EXPECT_EQ(nRan, 1);
    EXPECT_EQ(dwExit, 7u);
}
