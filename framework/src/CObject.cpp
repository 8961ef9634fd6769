/*
 * Keeps run-time class information: a list of class records that can be searched by name, and the
 * walk through base classes behind IsKindOf. An AFX_CLASSINIT object adds its record when
 * constructed and takes it out when destroyed, so the list follows modules as they load and
 * unload. FromName yields a record, and CreateObject makes an instance from it if the class
 * supplied a factory. One reader-writer lock guards the list.
 */
#include "FwInternal.h"
#include <cstring>
#include <vector>

namespace {

// Classes register during static initialisation of every module, so the list must exist
// before any of them: a function-local static in this DLL, out of line.
struct ClassList
{
    SRWLOCK lock = SRWLOCK_INIT;
    std::vector<CRuntimeClass*> classes;
};

ClassList& Classes()
{
    static ClassList s_list;
    return s_list;
}

} // namespace

CRuntimeClass CObject::classCObject = { "CObject", sizeof(CObject), nullptr, nullptr };
static AFX_CLASSINIT _dolk_init_CObject(&CObject::classCObject);

CRuntimeClass* CObject::GetThisClass() { return &CObject::classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at this record, so a class counts as derived from itself. A record without a
    // base getter ends it.
    for (const CRuntimeClass* p = this; p; p = p->m_pfnGetBaseClass ? p->m_pfnGetBaseClass() : nullptr)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    ClassList& list = Classes();
    AcquireSRWLockShared(&list.lock);
    CRuntimeClass* pFound = nullptr;
    // If two modules register the same name, the one registered first is found.
    for (CRuntimeClass* p : list.classes)
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0) { pFound = p; break; }
    ReleaseSRWLockShared(&list.lock);
    return pFound;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    ClassList& list = Classes();
    AcquireSRWLockExclusive(&list.lock);
    list.classes.push_back(pNewClass);
    ReleaseSRWLockExclusive(&list.lock);
}

AFX_CLASSINIT::~AFX_CLASSINIT()
{
    ClassList& list = Classes();
    AcquireSRWLockExclusive(&list.lock);
    for (auto it = list.classes.begin(); it != list.classes.end(); ++it)
        if (*it == m_pClass) { list.classes.erase(it); break; }
    ReleaseSRWLockExclusive(&list.lock);
}
