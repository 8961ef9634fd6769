/*
 * Checks that a CSingleLock on a named CMutex keeps other threads out until it is unlocked or
 * destroyed.
 */
#include "FwCoreHeaders.h"
#include <gtest/gtest.h>
#include <thread>

TEST(CMutex, SingleLockExcludesOtherThreadsAndReleasesOnScopeExit)
{
    CMutex mutex(FALSE, L"DolkFwTest.Mutex");
    ASSERT_NE(nullptr, mutex.m_hObject);
    // A Win32 mutex can be taken again by the thread that owns it, so exclusion shows only from a
    // second thread. Joining before the return makes bGot complete.
    auto tryFromOtherThread = [&mutex](DWORD dwTimeout) {
        BOOL bGot = FALSE;
        std::thread t([&] {
            CSingleLock lock(&mutex);
            bGot = lock.Lock(dwTimeout);
        });
        t.join();
        return bGot;
    };
    {
        CSingleLock lock(&mutex, TRUE);
        ASSERT_TRUE(lock.IsLocked());
        EXPECT_FALSE(tryFromOtherThread(50));
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
    }
    EXPECT_TRUE(tryFromOtherThread(50));   // the destructor released it
    // The other thread ended holding nothing: its lock's destructor released it too.
    CSingleLock again(&mutex);
    EXPECT_TRUE(again.Lock(0));
}
