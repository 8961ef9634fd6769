// CDOLKApp::LoadPlugins: the plug-ins of the executable's folder and their templates.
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
