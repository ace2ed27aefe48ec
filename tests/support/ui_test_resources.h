// Dialog templates of the window tests.
#pragma once

#define IDD_TEST_PLACEHOLDER 2001
#define IDD_TEST_SHELL 2002
#define IDD_TEST_CARRIED 2003
#define IDD_TEST_SKIN 2004
#define IDC_TEST_PLACEHOLDER 1012
#define IDC_TEST_TEXT 1013
#define IDD_TEST_CLASSIC 2005
#define IDC_TEST_EDIT 1014
