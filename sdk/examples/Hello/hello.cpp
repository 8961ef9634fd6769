// Hello: the smallest DOLK plug-in. One view class, made dynamically creatable, handed to
// DOLK through the "MultiViewDll" entry point; the view names itself by its document's title.
#include "Framework.h"

class CHelloView : public CView
{
    DECLARE_DYNCREATE(CHelloView)
public:
    // DOLK lists the view in its "ViewList" menu under this title.
    void OnInitialUpdate() override
    {
        GetDocument()->SetTitle(L"Hello");
        CView::OnInitialUpdate();
    }

    void OnDraw(HDC hdc) override
    {
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        ::DrawTextW(hdc, L"Hello from a plug-in", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

IMPLEMENT_DYNCREATE(CHelloView, CView)

extern "C" __declspec(dllexport) void MultiViewDll(CRuntimeClass** ppClass)
{
    *ppClass = RUNTIME_CLASS(CHelloView);
}
