// Resource ids of the framework's test executables.
#pragma once

#define IDS_FW_GREETING     101
#define IDS_FW_EMPTY_NAME   102
#define IDD_FW_TEST         200
#define IDC_FW_TEST_EDIT    1001
#define IDC_FW_TEST_BUTTON  1002
#define IDR_FW_EDIT_MENU    119
#define ID_FW_CUT           57635
#define ID_FW_COPY          57634
#define ID_FW_PASTE         57637
