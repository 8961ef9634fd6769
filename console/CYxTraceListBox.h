// A list box whose context menu is popup menu 313. The Output pane holds one but never
// creates its window.
#pragma once

#include "Framework.h"

class CYxTraceListBox : public CListBox
{
public:
    CYxTraceListBox() = default;

protected:
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    DECLARE_MESSAGE_MAP()
};
