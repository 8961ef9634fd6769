// Compiled by CheckWrongHandler.cmake once per VARIANT: 0 must compile, every other
// variant puts a handler of the wrong signature into a message map and must not.
#include "CWnd.h"

class CProbeWnd : public CWnd
{
public:
#if VARIANT == 1
    void OnCreate(LPCREATESTRUCT);                 // must return int
#else
    int OnCreate(LPCREATESTRUCT);
#endif
#if VARIANT == 2
    void OnSize(int, int);                         // needs the size type as well
#else
    void OnSize(UINT, int, int);
#endif
#if VARIANT == 3
    void OnOne(UINT);                              // ON_COMMAND takes no argument
#else
    void OnOne();
#endif
#if VARIANT == 4
    void OnRange();                                // ON_COMMAND_RANGE passes the id
#else
    void OnRange(UINT);
#endif
#if VARIANT == 5
    void OnUser(WPARAM, LPARAM);                   // ON_MESSAGE returns LRESULT
#else
    LRESULT OnUser(WPARAM, LPARAM);
#endif
#if VARIANT == 6
    void OnUpdateOne(CCmdUI*, BOOL);
#else
    void OnUpdateOne(CCmdUI*);
#endif
#if VARIANT == 7
    void OnContextMenu(CWnd*, POINT*);
#else
    void OnContextMenu(CWnd*, CPoint);
#endif
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_CONTEXTMENU()
    ON_COMMAND(100, &CProbeWnd::OnOne)
    ON_COMMAND_RANGE(200, 210, &CProbeWnd::OnRange)
    ON_MESSAGE(WM_USER + 1, &CProbeWnd::OnUser)
    ON_UPDATE_COMMAND_UI(100, &CProbeWnd::OnUpdateOne)
END_MESSAGE_MAP()
