// The framework's bars, panes, tabs, menus and looks.
#pragma once

#include "CMFCVisualManager.h"
#include "CBasePane.h"
#include "CPane.h"
#include "CDockingManager.h"
#include "CDockablePane.h"
#include "CMFCTabCtrl.h"
#include "CMFCToolBarButton.h"
#include "CMFCToolBarMenuButton.h"
#include "CMFCToolBar.h"
#include "CMFCPopupMenu.h"
#include "CMFCMenuBar.h"
