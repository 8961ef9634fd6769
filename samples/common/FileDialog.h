// The common open, save and font dialogs for the sample views, with comdlg32 loaded on the first
// dialog rather than with the plug-in.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

// As GetOpenFileNameW / GetSaveFileNameW. FALSE also when comdlg32 cannot be loaded (the
// last error then says why); call from the user-interface thread.
BOOL ShowOpenFileDialog(OPENFILENAMEW& ofn);
BOOL ShowSaveFileDialog(OPENFILENAMEW& ofn);
// The views' own questions. Where to save, with strPath the name proposed and then the one
// chosen (asking before it overwrites), and nFilter the filter chosen, from 1. Which file to
// open, which must exist. FALSE when the user cancels.
BOOL AskSavePath(HWND hOwner, LPCWSTR lpszFilter, LPCWSTR lpszTitle, LPCWSTR lpszDefExt, std::wstring& strPath,
                 DWORD& nFilter);
BOOL AskOpenPath(HWND hOwner, LPCWSTR lpszFilter, std::wstring& strPath);
// As ChooseFontW, with comdlg32 loaded the same way.
BOOL ShowFontDialog(CHOOSEFONTW& cf);
