// The common open, save and font dialogs for the sample views, with comdlg32 loaded on the first
// dialog rather than with the plug-in.
#pragma once

#include <windows.h>
#include <commdlg.h>

// As GetOpenFileNameW / GetSaveFileNameW. FALSE also when comdlg32 cannot be loaded (the
// last error then says why); call from the user-interface thread.
BOOL ShowOpenFileDialog(OPENFILENAMEW& ofn);
BOOL ShowSaveFileDialog(OPENFILENAMEW& ofn);
// As ChooseFontW, with comdlg32 loaded the same way.
BOOL ShowFontDialog(CHOOSEFONTW& cf);
