// Pictures of a page as the engine sends them: PNG or JPEG bytes in base64, decoded with GDI+
// into a bitmap GDI can draw.
#pragma once
#include <windows.h>

#include <string>

// "iVBORw0KGgo…" -> the bytes; stops at the first character that is no base64 (padding, end).
std::string DecodeBase64(const std::string& text);

// A 32-bit bitmap of the picture in `base64`, with its size; null when it does not decode.
HBITMAP DecodePicture(const std::string& base64, SIZE* size);
