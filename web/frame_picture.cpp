#include "web/frame_picture.h"

#include <objidl.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include "base/strings.h"
#include "wnd/gdiplus_session.h"

HBITMAP DecodePicture(const std::string& base64, SIZE* size) {
    std::string bytes;
    if (!str::DecodeBase64(base64, bytes) || bytes.empty()) return nullptr;
    EnsureGdiplus();
    IStream* stream = SHCreateMemStream((const BYTE*)bytes.data(), (UINT)bytes.size());
    if (!stream) return nullptr;
    HBITMAP bitmap = nullptr;
    {
        Gdiplus::Bitmap picture(stream);
        if (picture.GetLastStatus() == Gdiplus::Ok &&
            picture.GetHBITMAP(Gdiplus::Color(255, 255, 255), &bitmap) == Gdiplus::Ok) {
            size->cx = (LONG)picture.GetWidth();
            size->cy = (LONG)picture.GetHeight();
        }
    }
    stream->Release();
    return bitmap;
}
