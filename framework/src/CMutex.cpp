/*
 * Wraps a kernel synchronisation handle, here a mutex, together with a guard that holds it for a
 * scope. The guard remembers whether it got the lock, so its destructor releases only what it
 * acquired itself.
 */
#include "FwInternal.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)

CSyncObject::~CSyncObject()
{
    if (m_hObject) {
        CloseHandle(m_hObject);
        m_hObject = nullptr;
    }
}

BOOL CSyncObject::Lock(DWORD dwTimeout)
{
    if (!m_hObject)
        return FALSE;
    // An abandoned mutex still passes ownership to the waiter.
    DWORD dw = WaitForSingleObject(m_hObject, dwTimeout);
    return dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCWSTR lpszName, LPSECURITY_ATTRIBUTES lpsaAttribute)
{
    m_hObject = CreateMutexW(lpsaAttribute, bInitiallyOwn, lpszName);
}

BOOL CMutex::Unlock()
{
    return m_hObject && ReleaseMutex(m_hObject);
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject)
{
    if (bInitialLock)
        Lock();
}

CSingleLock::~CSingleLock()
{
    Unlock();
}

BOOL CSingleLock::Lock(DWORD dwTimeOut)
{
    if (!m_pObject)
        return FALSE;
    // A second Lock on a guard that already holds the object does not wait again, so one Unlock is
    // enough to balance any number of Lock calls.
    if (!m_bAcquired)
        m_bAcquired = m_pObject->Lock(dwTimeOut);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock()
{
    if (!m_pObject || !m_bAcquired)
        return !m_bAcquired;
    if (m_pObject->Unlock())
        m_bAcquired = FALSE;
    return !m_bAcquired;
}
