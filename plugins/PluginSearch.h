// Finding and loading plug-in DLLs: the probe of one file and the two-pass search of a
// folder. Free functions so tests can run them on a folder of their own.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "CList.h"

#include <vector>

class CPluginRecord;

// The entry point every plug-in exports: stores its view class in *ppClass (NULL on entry).
typedef void (__cdecl* PFN_MULTIVIEWDLL)(CRuntimeClass** ppClass);
#define PLUGIN_ENTRY_POINT "MultiViewDll"

// Loads strPath into rec and asks its entry point for the view class. FALSE when the file
// does not load or has no entry point; then rec holds no module. The view class is neither
// cleared before nor tested after the call.
BOOL ProbePlugin(const CString& strPath, CPluginRecord& rec);

// The folder of a full path, cut after its last backslash (which is kept); empty when the
// path has none.
CString FolderOfPath(const CString& strPath);

// The running executable's folder, ending in a backslash.
CString GetExecutableFolder();

// Writes folder + "*.dll" into pattern. FALSE, with pattern empty, when it does not fit.
BOOL MakePluginPattern(const CString& strFolder, WCHAR (&pattern)[MAX_PATH]);

// Probes every "*.dll" of strFolder (which ends in a backslash) and keeps those whose entry
// point hands back a view class, each loaded once and kept from that load: pRecords becomes
// new[] of nCount records, in search order.
// With none, pRecords and nCount are left as they are (NULL and 0). Returns nCount.
// An empty folder, or one too long for the pattern, finds nothing.
// With pGate, the DLLs found are screened first (see PluginGate.h): those it refuses are not
// loaded, and its lines for the console are added to *pNotes.
class CPluginGate;
int LoadPluginsFrom(const CString& strFolder, CPluginRecord*& pRecords, int& nCount,
                    CPluginGate* pGate = nullptr, std::vector<CString>* pNotes = nullptr);

// LoadPluginsFrom in two halves, for a host that loads its plug-ins later than it screens
// them. ScreenPluginsIn: the "*.dll" files of strFolder in search order that pGate lets load
// (all of them without a gate), its notes added to *pNotes; it also names strFolder as the
// DLL directory. LoadScreenedPlugins: loads those files as LoadPluginsFrom does.
std::vector<CString> ScreenPluginsIn(const CString& strFolder, CPluginGate* pGate, std::vector<CString>* pNotes);
int LoadScreenedPlugins(const std::vector<CString>& paths, CPluginRecord*& pRecords, int& nCount);
