// The stream's store and its readers: one ring of entry headers and one ring of data
// bytes, both under one SRW lock that is held only to copy. Notifications are posted after
// the lock is released, so a publisher never waits for a reader's window.
//
// Under Wine every post is a request to the one wineserver, and every message passes the
// receiving thread's hooks: during a flood a reader is told at most once per
// DOLK_STREAM_NOTICE_MS. A notice owed inside that interval is posted by the pacer, a
// thread that runs only while notices are owed (an idle Wine thread costs about a megabyte)
// and sleeps without asking the wineserver anything.
#include "DolkStream.h"

#include <cstring>

namespace {

struct ENTRY_SLOT
{
    ULONGLONG nTime;
    DWORD dwKind;
    DWORD dwType;
    DWORD dwProcessId;
    DWORD cbData;
    DWORD nOffset;           // into the data ring; the bytes may wrap past its end
};

struct READER_SLOT
{
    bool bOpen;
    bool bNotified;          // a message is posted and the reader has not yet read everything
    bool bOwed;              // entries came within the interval after a post: the pacer tells
    HWND hWnd;
    UINT uMsg;
    ULONGLONG nNext;         // the next sequence number this reader reads
    ULONGLONG tLastPost;     // GetTickCount64 of the last post; 0 for none yet
};

// How long the pacer lingers with nothing owed before it ends: a steady trickle faster
// than one entry per interval would otherwise start a thread per entry.
const ULONGLONG PACER_LINGER_MS = 250;

struct PENDING_POST
{
    HWND hWnd;
    UINT uMsg;
    READER_SLOT* pSlot;
};

SRWLOCK g_lock = SRWLOCK_INIT;
INIT_ONCE g_allocOnce = INIT_ONCE_STATIC_INIT;
ENTRY_SLOT* g_pEntries = nullptr;
BYTE* g_pData = nullptr;
ULONGLONG g_nFirst = 1;      // oldest sequence held
ULONGLONG g_nNext = 1;       // next sequence to publish
DWORD g_nHead = 0;           // where the next entry's data goes
DWORD g_cbUsed = 0;
READER_SLOT g_readers[DOLK_STREAM_MAX_READERS];
PFN_DOLK_STREAM_TAP g_pfnTap = nullptr;
void* g_pTapContext = nullptr;
bool g_bPacer = false;       // the pacer runs (or is being started)

BOOL CALLBACK AllocateRings(PINIT_ONCE, PVOID, PVOID*)
{
    // Allocated only once something uses the stream; pages are touched as they fill.
    g_pEntries = static_cast<ENTRY_SLOT*>(::VirtualAlloc(nullptr, sizeof(ENTRY_SLOT) * DOLK_STREAM_MAX_ENTRIES,
                                                         MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    g_pData = static_cast<BYTE*>(::VirtualAlloc(nullptr, DOLK_STREAM_MAX_BYTES, MEM_RESERVE | MEM_COMMIT,
                                                PAGE_READWRITE));
    return g_pEntries != nullptr && g_pData != nullptr;
}

bool Rings()
{
    return ::InitOnceExecuteOnce(&g_allocOnce, AllocateRings, nullptr, nullptr) && g_pEntries != nullptr
           && g_pData != nullptr;
}

ENTRY_SLOT& Slot(ULONGLONG nSequence)
{
    return g_pEntries[nSequence % DOLK_STREAM_MAX_ENTRIES];
}

void DropOldest()
{
    g_cbUsed -= Slot(g_nFirst).cbData;
    ++g_nFirst;
}

void CopyIn(DWORD nOffset, const BYTE* p, DWORD cb)
{
    DWORD cbFirst = DOLK_STREAM_MAX_BYTES - nOffset;
    if (cbFirst > cb)
        cbFirst = cb;
    memcpy(g_pData + nOffset, p, cbFirst);
    memcpy(g_pData, p + cbFirst, cb - cbFirst);
}

void CopyOut(DWORD nOffset, BYTE* p, DWORD cb)
{
    DWORD cbFirst = DOLK_STREAM_MAX_BYTES - nOffset;
    if (cbFirst > cb)
        cbFirst = cb;
    memcpy(p, g_pData + nOffset, cbFirst);
    memcpy(p + cbFirst, g_pData, cb - cbFirst);
}

// Under the lock: the post a reader with something new and no message pending gets now,
// or, within the interval after its last post, a notice owed to the pacer.
bool Due(const READER_SLOT& r, ULONGLONG now)
{
    return r.tLastPost == 0 || now - r.tLastPost >= DOLK_STREAM_NOTICE_MS;
}

UINT CollectPosts(PENDING_POST* pPosts, ULONGLONG now, bool& bStartPacer)
{
    UINT n = 0;
    for (READER_SLOT& r : g_readers)
    {
        if (!r.bOpen || r.bNotified || r.bOwed || r.nNext >= g_nNext)
            continue;
        if (Due(r, now))
        {
            r.bNotified = true;
            r.tLastPost = now;
            pPosts[n++] = PENDING_POST{ r.hWnd, r.uMsg, &r };
        }
        else
        {
            r.bOwed = true;
            if (!g_bPacer)
                g_bPacer = bStartPacer = true;
        }
    }
    return n;
}

// Outside the lock. A post that fails (the window's queue is full) leaves the reader
// un-notified, so the next publish tries again.
void Post(const PENDING_POST* pPosts, UINT n)
{
    for (UINT i = 0; i < n; ++i)
    {
        if (::PostMessageW(pPosts[i].hWnd, pPosts[i].uMsg, 0, 0))
            continue;
        ::AcquireSRWLockExclusive(&g_lock);
        if (pPosts[i].pSlot->bOpen && pPosts[i].pSlot->hWnd == pPosts[i].hWnd)
            pPosts[i].pSlot->bNotified = false;
        ::ReleaseSRWLockExclusive(&g_lock);
    }
}

DWORD WINAPI PacerProc(LPVOID pv)
{
    ULONGLONG tIdleSince = 0;
    for (;;)
    {
        PENDING_POST posts[DOLK_STREAM_MAX_READERS];
        UINT nPosts = 0;
        ULONGLONG nWait = DOLK_STREAM_NOTICE_MS;
        bool bOwed = false;
        ::AcquireSRWLockExclusive(&g_lock);
        const ULONGLONG now = ::GetTickCount64();
        for (READER_SLOT& r : g_readers)
        {
            if (!r.bOpen || !r.bOwed)
                continue;
            if (!Due(r, now))
            {
                bOwed = true;
                const ULONGLONG nLeft = r.tLastPost + DOLK_STREAM_NOTICE_MS - now;
                if (nLeft < nWait)
                    nWait = nLeft;
                continue;
            }
            r.bOwed = false;
            // A read since (a WAIT, a follower's read after a write) may have taken it all.
            if (r.bNotified || r.nNext >= g_nNext)
                continue;
            r.bNotified = true;
            r.tLastPost = now;
            posts[nPosts++] = PENDING_POST{ r.hWnd, r.uMsg, &r };
        }
        if (bOwed || nPosts != 0)
            tIdleSince = now;
        else if (tIdleSince == 0)
            tIdleSince = now;
        const bool bEnd = !bOwed && nPosts == 0 && now - tIdleSince >= PACER_LINGER_MS;
        if (bEnd)
            g_bPacer = false;
        ::ReleaseSRWLockExclusive(&g_lock);
        Post(posts, nPosts);
        if (bEnd)
            break;
        // Not alertable: Wine then sleeps in the process itself, without the wineserver.
        ::Sleep(static_cast<DWORD>(nWait));
    }
    // The thread holds a reference on this DLL, so a host that frees it cannot pull the
    // code from under the sleeping pacer.
    ::FreeLibraryAndExitThread(static_cast<HMODULE>(pv), 0);
    return 0;
}

// Outside the lock, after CollectPosts asked for it. Without a pacer the owed notices are
// posted at once: late notices would be worse than many.
void StartPacer()
{
    HMODULE hModule = nullptr;
    HANDLE hThread = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PacerProc), &hModule))
    {
        hThread = ::CreateThread(nullptr, 64 * 1024, &PacerProc, hModule, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (hThread == nullptr)
            ::FreeLibrary(hModule);
    }
    if (hThread != nullptr)
    {
        ::CloseHandle(hThread);
        return;
    }
    PENDING_POST posts[DOLK_STREAM_MAX_READERS];
    UINT nPosts = 0;
    ::AcquireSRWLockExclusive(&g_lock);
    g_bPacer = false;
    for (READER_SLOT& r : g_readers)
    {
        if (!r.bOpen || !r.bOwed)
            continue;
        r.bOwed = false;
        if (r.bNotified || r.nNext >= g_nNext)
            continue;
        r.bNotified = true;
        r.tLastPost = ::GetTickCount64();
        posts[nPosts++] = PENDING_POST{ r.hWnd, r.uMsg, &r };
    }
    ::ReleaseSRWLockExclusive(&g_lock);
    Post(posts, nPosts);
}

} // namespace

extern "C" void DolkStreamPublish(DWORD dwKind, DWORD dwType, DWORD dwProcessId, const void* pData, DWORD cbData)
{
    if ((pData == nullptr && cbData != 0) || !Rings())
        return;
    ULONGLONG nTime = 0;
    const BYTE* p = static_cast<const BYTE*>(pData);

    do
    {
        const DWORD cb = cbData < DOLK_STREAM_MAX_ENTRY_BYTES ? cbData : DOLK_STREAM_MAX_ENTRY_BYTES;
        PENDING_POST posts[DOLK_STREAM_MAX_READERS];
        UINT nPosts = 0;
        ::AcquireSRWLockExclusive(&g_lock);
        // Stamped under the lock, so that the times never go back in the stream's order;
        // the pieces of one long publish share the first one's time.
        if (nTime == 0)
        {
            FILETIME ft;
            ::GetSystemTimePreciseAsFileTime(&ft);
            nTime = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        }
        while (g_nNext - g_nFirst >= DOLK_STREAM_MAX_ENTRIES || g_cbUsed + cb > DOLK_STREAM_MAX_BYTES)
            DropOldest();
        Slot(g_nNext) = ENTRY_SLOT{ nTime, dwKind, dwType, dwProcessId, cb, g_nHead };
        CopyIn(g_nHead, p, cb);
        g_nHead = static_cast<DWORD>((static_cast<ULONGLONG>(g_nHead) + cb) % DOLK_STREAM_MAX_BYTES);
        g_cbUsed += cb;
        if (g_pfnTap != nullptr)
        {
            const DOLK_STREAM_ENTRY e = { g_nNext, nTime, dwKind, dwType, dwProcessId, cb, p };
            g_pfnTap(g_pTapContext, &e);
        }
        ++g_nNext;
        bool bStartPacer = false;
        nPosts = CollectPosts(posts, ::GetTickCount64(), bStartPacer);
        ::ReleaseSRWLockExclusive(&g_lock);
        Post(posts, nPosts);
        if (bStartPacer)
            StartPacer();
        p += cb;
        cbData -= cb;
    } while (cbData != 0);
}

extern "C" DOLK_STREAM_READER DolkStreamOpenReader(HWND hWnd, UINT uMsg, DWORD dwFlags)
{
    if (!::IsWindow(hWnd) || !Rings())
        return nullptr;
    PENDING_POST posts[DOLK_STREAM_MAX_READERS];
    UINT nPosts = 0;
    READER_SLOT* pReader = nullptr;
    ::AcquireSRWLockExclusive(&g_lock);
    for (READER_SLOT& r : g_readers)
    {
        if (!r.bOpen)
        {
            r = READER_SLOT{ true, false, false, hWnd, uMsg,
                             (dwFlags & DOLK_STREAM_FROM_OLDEST) != 0 ? g_nFirst : g_nNext, 0 };
            pReader = &r;
            break;
        }
    }
    bool bStartPacer = false;
    if (pReader != nullptr)
        nPosts = CollectPosts(posts, ::GetTickCount64(), bStartPacer);
    ::ReleaseSRWLockExclusive(&g_lock);
    Post(posts, nPosts);
    if (bStartPacer)
        StartPacer();
    return reinterpret_cast<DOLK_STREAM_READER>(pReader);
}

extern "C" void DolkStreamCloseReader(DOLK_STREAM_READER hReader)
{
    READER_SLOT* pReader = reinterpret_cast<READER_SLOT*>(hReader);
    if (pReader == nullptr)
        return;
    ::AcquireSRWLockExclusive(&g_lock);
    pReader->bOpen = false;
    pReader->bOwed = false;
    pReader->hWnd = nullptr;
    ::ReleaseSRWLockExclusive(&g_lock);
}

extern "C" BOOL DolkStreamRead(DOLK_STREAM_READER hReader, DOLK_STREAM_ENTRY* pEntries, UINT nMaxEntries,
                               BYTE* pBuffer, DWORD cbBuffer, UINT* pnRead, ULONGLONG* pnLost)
{
    if (pnRead != nullptr)
        *pnRead = 0;
    if (pnLost != nullptr)
        *pnLost = 0;
    READER_SLOT* pReader = reinterpret_cast<READER_SLOT*>(hReader);
    if (pReader == nullptr || (pEntries == nullptr && nMaxEntries != 0) || (pBuffer == nullptr && cbBuffer != 0))
        return FALSE;

    UINT n = 0;
    DWORD cbTaken = 0;
    PENDING_POST post = {};
    ::AcquireSRWLockExclusive(&g_lock);
    if (!pReader->bOpen)
    {
        ::ReleaseSRWLockExclusive(&g_lock);
        return FALSE;
    }
    if (pReader->nNext < g_nFirst)
    {
        if (pnLost != nullptr)
            *pnLost = g_nFirst - pReader->nNext;
        pReader->nNext = g_nFirst;
    }
    while (n < nMaxEntries && pReader->nNext < g_nNext)
    {
        const ENTRY_SLOT& slot = Slot(pReader->nNext);
        DWORD cb = slot.cbData;
        if (cb > cbBuffer - cbTaken)
        {
            if (n != 0)
                break;
            cb = cbBuffer;   // a buffer smaller than one entry gets what fits
        }
        DOLK_STREAM_ENTRY& e = pEntries[n++];
        e.nSequence = pReader->nNext;
        e.nTime = slot.nTime;
        e.dwKind = slot.dwKind;
        e.dwType = slot.dwType;
        e.dwProcessId = slot.dwProcessId;
        e.cbData = cb;
        e.pData = pBuffer + cbTaken;
        CopyOut(slot.nOffset, pBuffer + cbTaken, cb);
        cbTaken += cb;
        ++pReader->nNext;
    }
    // A read that leaves entries is told again at once, whatever the interval: the reader
    // drains a backlog one batch per message. One that took everything owes nothing.
    const bool bRemain = pReader->nNext < g_nNext;
    pReader->bNotified = bRemain;
    pReader->bOwed = false;
    if (bRemain)
    {
        pReader->tLastPost = ::GetTickCount64();
        post = PENDING_POST{ pReader->hWnd, pReader->uMsg, pReader };
    }
    ::ReleaseSRWLockExclusive(&g_lock);
    if (bRemain)
        Post(&post, 1);
    if (pnRead != nullptr)
        *pnRead = n;
    return bRemain ? TRUE : FALSE;
}

extern "C" BOOL DolkStreamSetTap(PFN_DOLK_STREAM_TAP pfnTap, void* pContext)
{
    // The tap runs under the exclusive lock, so once this has the lock no call is running.
    ::AcquireSRWLockExclusive(&g_lock);
    const bool bTaken = pfnTap != nullptr && g_pfnTap != nullptr;
    if (!bTaken)
    {
        g_pfnTap = pfnTap;
        g_pTapContext = pfnTap != nullptr ? pContext : nullptr;
    }
    ::ReleaseSRWLockExclusive(&g_lock);
    return bTaken ? FALSE : TRUE;
}

extern "C" ULONGLONG DolkStreamNextSequence(DWORD* pnHeld)
{
    ::AcquireSRWLockShared(&g_lock);
    ULONGLONG nNext = g_nNext;
    DWORD nHeld = static_cast<DWORD>(g_nNext - g_nFirst);
    ::ReleaseSRWLockShared(&g_lock);
    if (pnHeld != nullptr)
        *pnHeld = nHeld;
    return nNext;
}
