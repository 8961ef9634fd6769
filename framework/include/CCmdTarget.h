// Message maps and command routing. Every map entry holds a small thunk that calls
// its handler through a member pointer of the exact expected type, so an entry whose
// handler has the wrong signature does not compile.
#pragma once

#include "CObject.h"
#include "FwTypes.h"

#define afx_msg

class CCmdUI;

// One message or command as it travels through the maps.
struct AFX_MSGCALL
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;            // command id (commands and command-update)
    void* pExtra;        // CCmdUI* for CN_UPDATE_COMMAND_UI
    LRESULT lResult;
};

typedef void (*AFX_PMSGTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

// nMessage: the window message, or WM_COMMAND for commands with nCode CN_COMMAND or
// CN_UPDATE_COMMAND_UI and the id range nID..nLastID. pnRegMessage, when set, names a
// registered message by the address of the variable holding its value.
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    const UINT* pnRegMessage;
    AFX_PMSGTHUNK pfn;
};

struct AFX_MSGMAP
{
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class FW_API CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Routes a command (nCode CN_COMMAND) or its update (CN_UPDATE_COMMAND_UI, pExtra a
    // CCmdUI*) to this object's map; TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // The wait cursor, counted so that nested begins and ends balance.
    void BeginWaitCursor();
    void EndWaitCursor();

    // Finds the first entry of this object's maps (class first, then its bases) that takes
    // the message; NULL when none does.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT nCode, UINT nID) const;

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Asks a command target whether a command is enabled, checked, selected or retitled.
class FW_API CCmdUI
{
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    HMENU m_pMenu = nullptr;      // the menu being updated, if any
    CWnd* m_pOther = nullptr;     // the control being updated, if any
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);   // 0 off, 1 on, 2 indeterminate
    virtual void SetRadio(BOOL bOn = TRUE);
    virtual void SetText(LPCWSTR lpszText);

    // What the handlers said; read by menus and tests.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bRadio = FALSE;

    // Routes the update to pTarget; returns TRUE when a handler answered.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
};

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() \
    { \
        typedef theClass ThisClass; \
        typedef baseClass TheBaseClass; \
        static_assert(sizeof(ThisClass*) != 0, "an empty map names its class only here"); \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP() \
            { 0, 0, 0, 0, nullptr, nullptr } \
        }; \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] }; \
        return &messageMap; \
    }

// The thunks: p is the object, c the call. ON_MESSAGE, ON_REGISTERED_MESSAGE and the
// command entries take the handler as a member pointer, e.g. &CMainFrame::OnViewCommand.
#define AFX_THUNK_BEGIN [](CCmdTarget* pTarget_, AFX_MSGCALL& c) { ThisClass* p = static_cast<ThisClass*>(pTarget_); (void)p; (void)c;
#define AFX_THUNK_END }

#define ON_WM_CREATE() { WM_CREATE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    int (ThisClass::*pfn)(LPCREATESTRUCT) = &ThisClass::OnCreate; \
    c.lResult = (p->*pfn)(reinterpret_cast<LPCREATESTRUCT>(c.lParam)); AFX_THUNK_END },
#define ON_WM_SIZE() { WM_SIZE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, int, int) = &ThisClass::OnSize; \
    (p->*pfn)(static_cast<UINT>(c.wParam), (short)LOWORD(c.lParam), (short)HIWORD(c.lParam)); AFX_THUNK_END },
#define ON_WM_DESTROY() { WM_DESTROY, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)() = &ThisClass::OnDestroy; (p->*pfn)(); AFX_THUNK_END },
#define ON_WM_CLOSE() { WM_CLOSE, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)() = &ThisClass::OnClose; (p->*pfn)(); AFX_THUNK_END },
#define ON_WM_PAINT() { WM_PAINT, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)() = &ThisClass::OnPaint; (p->*pfn)(); AFX_THUNK_END },
#define ON_WM_CHAR() { WM_CHAR, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, UINT, UINT) = &ThisClass::OnChar; \
    (p->*pfn)(static_cast<UINT>(c.wParam), LOWORD(c.lParam), HIWORD(c.lParam)); AFX_THUNK_END },
#define ON_WM_CONTEXTMENU() { WM_CONTEXTMENU, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(CWnd*, CPoint) = &ThisClass::OnContextMenu; \
    (p->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam)), CPoint(c.lParam)); AFX_THUNK_END },
#define ON_WM_TIMER() { WM_TIMER, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT_PTR) = &ThisClass::OnTimer; (p->*pfn)(static_cast<UINT_PTR>(c.wParam)); AFX_THUNK_END },
#define ON_WM_SETFOCUS() { WM_SETFOCUS, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(CWnd*) = &ThisClass::OnSetFocus; \
    (p->*pfn)(CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))); AFX_THUNK_END },
#define AFX_ON_MOUSE_(msg, name) { msg, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT, CPoint) = &ThisClass::name; \
    (p->*pfn)(static_cast<UINT>(c.wParam), CPoint(c.lParam)); AFX_THUNK_END },
#define ON_WM_LBUTTONDOWN() AFX_ON_MOUSE_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_MOUSE_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_MOUSE_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONUP() AFX_ON_MOUSE_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() AFX_ON_MOUSE_(WM_MOUSEMOVE, OnMouseMove)

#define ON_MESSAGE(message, memberFxn) { message, 0, 0, 0, nullptr, AFX_THUNK_BEGIN \
    LRESULT (ThisClass::*pfn)(WPARAM, LPARAM) = memberFxn; \
    c.lResult = (p->*pfn)(c.wParam, c.lParam); AFX_THUNK_END },
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) { 0xC000, 0, 0, 0, &(nMessageVariable), AFX_THUNK_BEGIN \
    LRESULT (ThisClass::*pfn)(WPARAM, LPARAM) = memberFxn; \
    c.lResult = (p->*pfn)(c.wParam, c.lParam); AFX_THUNK_END },

#define ON_COMMAND(id, memberFxn) { WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)() = memberFxn; (p->*pfn)(); AFX_THUNK_END },
#define ON_COMMAND_RANGE(id, idLast, memberFxn) { WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(UINT) = memberFxn; (p->*pfn)(c.nID); AFX_THUNK_END },
#define ON_UPDATE_COMMAND_UI(id, memberFxn) { WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(CCmdUI*) = memberFxn; (p->*pfn)(static_cast<CCmdUI*>(c.pExtra)); AFX_THUNK_END },
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) { WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast), nullptr, AFX_THUNK_BEGIN \
    void (ThisClass::*pfn)(CCmdUI*) = memberFxn; (p->*pfn)(static_cast<CCmdUI*>(c.pExtra)); AFX_THUNK_END },
