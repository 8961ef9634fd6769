/*
 * Destroying a record gives back the one module reference it still holds.
 */
#include "CPluginRecord.h"

CPluginRecord::~CPluginRecord()
{
    if (m_hModule != nullptr)
    {
        ::FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
}
