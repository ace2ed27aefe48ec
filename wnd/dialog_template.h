// Dialog templates as the resource compiler lays them out, read and rewritten as bytes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace wnd {

// A copy of the dialog template `bytes` whose window class is `className`, for templates that
// name no class of their own (the dialog manager's then). Both layouts are read: DLGTEMPLATE and
// DLGTEMPLATEEX. Empty when the template is cut short or already names a class.
//
// The header it rewrites (DLGTEMPLATEEX, 16-bit words):
//   0001 FFFF helpId exStyle style count x y cx cy  menu(0000 | FFFF id | text 0000)
//   class(0000 | FFFF atom | text 0000)  title(text 0000)  [point weight italic+charset face 0000]
//   then the items, each on a 4-byte boundary from the template's start.
std::vector<BYTE> TemplateWithClass(const BYTE* bytes, size_t size, const std::wstring& className);

}  // namespace wnd
