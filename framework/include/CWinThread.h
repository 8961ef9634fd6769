// A thread with a message loop; the application object is the main one.
#pragma once

#include "CCmdTarget.h"

class FW_API CWinThread : public CCmdTarget
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;

    CWnd* m_pMainWnd = nullptr;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;

    virtual CWnd* GetMainWnd();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: runs until WM_QUIT and returns ExitInstance's result.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnIdle(LONG lCount);   // frees temporary window wrappers, updates bars
    virtual BOOL PumpMessage();

protected:
    int m_nQuitCode = 0;
    UINT m_nLastPumped = 0;    // the message PumpMessage handled last
};
