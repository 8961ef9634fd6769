// Placeholders until the frame classes exist; removed when they land.
#include "Framework.h"

CFrameWnd* CWnd::GetParentFrame() const { return nullptr; }
CFrameWnd* CWnd::GetTopLevelFrame() const { return nullptr; }
BOOL CWinAppEx::LoadState(CFrameWnd*) { return FALSE; }
BOOL CWinAppEx::SaveState(CFrameWnd*) { return FALSE; }
