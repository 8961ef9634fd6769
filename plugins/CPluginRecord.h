// One plug-in DLL: its path, the module while this record holds it loaded, and the view
// class its entry point handed back. The application owns an array of these (new[]).
#pragma once

#include "CObject.h"
#include "CString.h"

class CPluginRecord
{
public:
    CPluginRecord() = default;
    ~CPluginRecord();

    // A copy would free the same module twice.
    CPluginRecord(const CPluginRecord&) = delete;
    CPluginRecord& operator=(const CPluginRecord&) = delete;

    CString m_strPath;                      // full path as it was probed
    HMODULE m_hModule = nullptr;            // loaded by this record and not yet released, else NULL
    CRuntimeClass* m_pViewClass = nullptr;  // what "MultiViewDll" stored, else NULL
};
