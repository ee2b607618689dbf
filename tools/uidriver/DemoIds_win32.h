// Control ids of the demo program's dialog; the harness self-test names them too.
#pragma once
#define IDD_DEMO          100
#define IDC_DEMO_EDIT     1001
#define IDC_DEMO_ACCEPT   1002
#define IDC_DEMO_DISABLED 1003
#define IDC_DEMO_PROGRESS 1004
