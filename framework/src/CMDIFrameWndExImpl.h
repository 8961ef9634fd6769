// Helpers shared by the files of the extended MDI frame (frame, tab strip, menus, groups, windows
// dialog); private to dolkfw.dll.
#pragma once

#include "FwInternal.h"
#include <vector>

namespace mdiframe {

// Posted to the frame to bring each restored group's stored front tab forward.
extern const UINT WM_RESTORE_TAB_FRONTS;

// The handles of the children now, to walk while each step may open or close a child.
std::vector<HWND> ChildHandles(const std::vector<CMDIChildWnd*>& children);

// The child behind hWnd if it is still a live child of ours; a pointer kept across a call that runs
// child handlers may already be deleted, the handle can be checked.
CMDIChildWnd* FindChild(const std::vector<CMDIChildWnd*>& children, HWND hWnd);

// Menu texts show '&' as a mnemonic; a document title is shown as it is.
CString EscapeMenuText(const CString& s);

// The four tab-group commands (ID_MDI_NEW_HORZ_TAB_GROUP to ID_MDI_MOVE_TO_PREV_GROUP), from a
// menu or a key: whether one applies to pChild, and carrying it out. FALSE for any other id.
BOOL IsTabGroupCommand(UINT nID);
BOOL CanDoTabGroupCommand(const CMDIFrameWndEx& frame, const CMDIChildWnd* pChild, UINT nID);
BOOL DoTabGroupCommand(CMDIFrameWndEx& frame, CMDIChildWnd* pChild, UINT nID);

} // namespace mdiframe
