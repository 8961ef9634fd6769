// State the framework keeps per thread and per process; private to dolkfw.dll.
#pragma once

#include "Framework.h"
#include <unordered_map>

struct AFX_THREAD_STATE
{
    CWnd* pWndInit = nullptr;            // the object CreateEx is creating; bound by the CBT hook
    HHOOK hHookCbt = nullptr;
    int nHookDepth = 0;                  // nested CreateEx calls share one hook
    MSG msgCur = {};                     // the message being dispatched, for CWnd::Default
    std::unordered_map<HWND, CWnd*> tempMap;   // FromHandle wrappers, freed at idle time
    CWinThread* pThread = nullptr;
};

AFX_THREAD_STATE* AfxGetThreadState();
void AfxDeleteTempMap();                 // frees this thread's FromHandle wrappers
HMODULE AfxGetFrameworkModule();

// The process-wide HWND -> object map of permanent bindings.
CWnd* AfxLookupPermanent(HWND hWnd);
void AfxBindPermanent(HWND hWnd, CWnd* pWnd);
void AfxUnbindPermanent(HWND hWnd, CWnd* pWnd);   // only if hWnd is still bound to pWnd

// CWinApp::ExitInstance undoes a successful AfxOleInit.
void AfxOleTermIfInitialized();

// A new object of pClass, as a T; NULL when pClass is not a T's class or its object is not a T.
// A class that is not a T is never constructed, and a wrong object is deleted at once.
template <class T>
T* AfxCreateObjectOf(const CRuntimeClass* pClass)
{
    if (!pClass || !pClass->IsDerivedFrom(RUNTIME_CLASS(T)))
        return nullptr;
    CObject* pObject = pClass->CreateObject();
    if (pObject && !pObject->IsKindOf(RUNTIME_CLASS(T))) {
        delete pObject;
        return nullptr;
    }
    return static_cast<T*>(pObject);
}
