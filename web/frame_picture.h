// Pictures of a page as the engine sends them: PNG or JPEG bytes in base64, decoded with GDI+
// into a bitmap GDI can draw.
#pragma once
#include <windows.h>

#include <string>

// A 32-bit bitmap of the picture in `base64`, with its size; null when it does not decode.
HBITMAP DecodePicture(const std::string& base64, SIZE* size);
