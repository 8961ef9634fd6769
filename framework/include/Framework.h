// Everything of the framework in one include.
#pragma once

#include "FwDefs.h"
#include "FwTypes.h"
#include "AfxGlobals.h"
#include "CObject.h"
#include "CString.h"
#include "CList.h"
#include "CCmdTarget.h"
#include "CWnd.h"
#include "CEdit.h"
#include "CListBox.h"
#include "CFont.h"
#include "CMutex.h"
#include "CWinThread.h"
#include "CWinApp.h"
#include "CWinAppEx.h"
#include "CContextMenuManager.h"
#include "CCommandLineInfo.h"
#include "CDialog.h"
#include "CFrameWnd.h"
#include "CBasePane.h"
#include "CDockingManager.h"
#if __has_include("FrameworkUi.h")
#include "FrameworkUi.h"
#endif
#if __has_include("FrameworkDoc.h")
#include "FrameworkDoc.h"
#endif
