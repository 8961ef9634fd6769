// The view list: one document template per plug-in, one open document each, the titles in
// the "ViewList" popup and the activation of a view by its command. Free functions over the
// lists, so tests can drive them with a frame and templates of their own; the application's
// and main frame's members are thin calls into these.
#pragma once

#include "Framework.h"

class CPluginRecord;

// For each record with a view class, first to last: a template of CDOLKDoc, CChildFrame and
// the view on menu 311, handed to app's document manager and appended to lstTemplates.
void MakeViewTemplates(CWinApp& app, const CPluginRecord* pRecords, int nCount,
                       CList<CMultiDocTemplate*>& lstTemplates);

// The title of the template's first document; empty when it has none.
CString GetTemplateTitle(CDocTemplate* pTemplate);

// Brings the template's first document's frame to the front, opening a new document first
// when the template has none. A view that may be open more than once (the Terminal) gets a
// new document when one of its frames is the active one.
void ActivateViewTemplate(CDocTemplate* pTemplate);

// Opens one document per template and appends its title to lstTitles. nStartViewId becomes
// the command of the last template titled exactly "Com_Connection"; untouched when none is.
BOOL CollectTemplateTitles(const CList<CMultiDocTemplate*>& lstTemplates, CStringList& lstTitles,
                           UINT& nStartViewId);

// The same work one template a call, for a host that makes its views after its main window
// shows: nNext counts the templates done (start at 0). A call opens template nNext's document
// (none when a view command opened one first), appends its title and sets nStartViewId as
// CollectTemplateTitles does; the call after the last activates nStartViewId. FALSE once
// nothing is left to do.
BOOL OpenNextTemplateView(const CList<CMultiDocTemplate*>& lstTemplates, int& nNext, CStringList& lstTitles,
                          UINT& nStartViewId);

// The view command nID: activates template nID - 57685 when there is one, else nothing.
void ActivateViewCommand(const CList<CMultiDocTemplate*>& lstTemplates, UINT nID);

// Replaces the placeholder item (ID_DYNAMIC_COMMANDS) of a popup with the view titles, last
// template first, above "Exit". Popups without the placeholder, and any popup while the
// toolbars are being customised, are left as they are. Always TRUE.
BOOL RebuildViewListPopup(CMFCPopupMenu* pPopup, const CStringList& lstTitles, int nTemplates);
