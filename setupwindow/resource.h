// Resources of ZUMSetupWindow.dll and the control identifiers of its pages.
#pragma once

#define IDD_WELCOME_VIEW 101

// Pictures (type "PNG").
#define IDP_WELCOME_TOP 217
#define IDP_MINIMIZE 218
#define IDP_CLOSE 219
#define IDP_BROWSE 220
#define IDP_INSTALL 221
#define IDP_CHECKED 222
#define IDP_UNCHECKED 223
#define IDP_PROGRESS_TOP 224
#define IDP_TRACK_LEFT 225
#define IDP_TRACK_MIDDLE 226
#define IDP_TRACK_RIGHT 227
#define IDP_FILL_LEFT 228
#define IDP_FILL_MIDDLE 229
#define IDP_FILL_RIGHT 230
#define IDP_DONE_MARK 231  // drawn with the set, not shown by any page
#define IDP_FINISH 232

// Controls.
#define IDC_FOLDER_EDIT 202
#define IDC_INSTALL 203
#define IDC_TOP_PICTURE 204
#define IDC_AGREE 205
#define IDC_AGREEMENT_LINK 206
#define IDC_BROWSE 207
#define IDC_AUTORUN 208
#define IDC_OPEN_APK 209
#define IDC_BOTTOM_PANEL 210
#define IDC_MINIMIZE 214
#define IDC_CLOSE 215
#define IDC_AGREEMENT_AREA 218
#define IDC_FINISH 302
