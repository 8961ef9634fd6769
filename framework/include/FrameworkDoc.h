// Frames, MDI and document/view.
#pragma once

#include "CFrameWnd.h"
#include "CMDIFrameWnd.h"
#include "CMDIFrameWndEx.h"
#include "CMDIChildWnd.h"
#include "CMDIChildWndEx.h"
#include "CDocument.h"
#include "CView.h"
#include "CDocTemplate.h"
#include "CMultiDocTemplate.h"
#include "CDocManager.h"
