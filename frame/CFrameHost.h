// CFrameHost: what the main frame needs of the application that makes it: the stored look,
// the icon depth, the view list and the making of the views. The application implements it
// and outlives its frame.
#pragma once

#include "Framework.h"

class CMultiDocTemplate;

class CFrameHost
{
public:
    // The look last chosen (an ID_VIEW_APPLOOK_* command), nDefault when none is stored.
    virtual UINT GetApplicationLook(UINT nDefault) = 0;
    // Remembers and stores the look chosen now.
    virtual void SetApplicationLook(UINT nId) = 0;
    virtual BOOL UsesHighColorIcons() const = 0;
    // The view menu's titles and their templates, in the same order.
    virtual CStringList& GetViewTitles() = 0;
    virtual CList<CMultiDocTemplate*>& GetViewTemplates() = 0;
    // One step of making the views, run from the frame's message loop once it has shown:
    // FALSE when none is left (the frame then asks no more).
    virtual BOOL OpenNextView() = 0;
    // The hourglass while a look is applied.
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;

protected:
    ~CFrameHost() = default;
};
