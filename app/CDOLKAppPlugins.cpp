// CDOLKApp's plug-ins and view list: the records and templates of the executable's folder,
// and the one document each template opens at start-up.
#include "CDOLKApp.h"
#include "CPluginRecord.h"
#include "PluginSearch.h"
#include "ViewTemplates.h"

int CDOLKApp::LoadPlugins()
{
    LoadPluginsFrom(GetExecutableFolder(), m_pPlugins, m_nPluginCount);
    MakeViewTemplates(*this, m_pPlugins, m_nPluginCount, m_lstViewTemplates);
    return m_nPluginCount;
}

BOOL CDOLKApp::CollectViewTitles()
{
    return CollectTemplateTitles(m_lstViewTemplates, m_lstViewTitles, m_nStartViewId);
}
