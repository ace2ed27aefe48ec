// The carried kind of dialog: an ordinary dialog made see-through by a colour key, so that only
// its controls show over the translucent window that carries it.
#pragma once
#include "base/handles.h"
#include "wnd/dialog.h"

class CStandardDialog : public wnd::Dialog {
  public:
    CStandardDialog(UINT templateId, COLORREF keyColour) : wnd::Dialog(templateId), keyColour_(keyColour) {}

    COLORREF KeyColour() const { return keyColour_; }
    // The page area's size (only its width and height count); all zero unless a subclass says.
    virtual RECT SizeRect() const { return RECT{0, 0, 0, 0}; }
    // Where this dialog sits relative to its carrier's top-left corner.
    virtual POINT Offset() const { return POINT{0, 0}; }

  protected:
    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // OK and Cancel close the carrier first.
    void OnOK() override;
    void OnCancel() override;

  private:
    COLORREF keyColour_;
    UniqueGdiObject keyBrush_;
};
