// Kernel synchronisation objects and a scoped lock over them.
#pragma once

#include "CObject.h"

// A scoped CSingleLock works through a CSyncObject pointer, so one lock class serves every kind of
// object: Unlock is pure virtual and each derived class supplies its own release, while Lock has a
// base version that can be overridden.
class FW_API CSyncObject : public CObject
{
    DECLARE_DYNAMIC(CSyncObject)
public:
    ~CSyncObject() override;   // closes the handle
    HANDLE m_hObject = nullptr;
    operator HANDLE() const { return m_hObject; }
    virtual BOOL Lock(DWORD dwTimeout = INFINITE);
    virtual BOOL Unlock() = 0;
protected:
    CSyncObject() = default;
};

class FW_API CMutex : public CSyncObject
{
    DECLARE_DYNAMIC(CMutex)
public:
    explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCWSTR lpszName = nullptr,
                    LPSECURITY_ATTRIBUTES lpsaAttribute = nullptr);
    BOOL Unlock() override;
};

class FW_API CSingleLock
{
public:
    explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
    ~CSingleLock();   // releases the lock if held
    BOOL Lock(DWORD dwTimeOut = INFINITE);
    BOOL Unlock();
    BOOL IsLocked() const { return m_bAcquired; }
private:
    // A copy would carry m_bAcquired with it, and two destructors would then release one
    // acquisition.
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    CSyncObject* m_pObject;
    BOOL m_bAcquired = FALSE;
};
