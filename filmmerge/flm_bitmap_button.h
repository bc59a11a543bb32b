// The stretching bitmap button of the film merge tool: a bitmap button whose chosen bitmap
// is stretched over the whole button, so that the bitmaps fit any size a template gives.
#pragma once

#include "platform/mfc/afxwin.h"

class CStretchBitmapButton : public CBitmapButton {
public:
    // With a first id other than 0 the four bitmaps (up, down, focus, disabled) are loaded;
    // with 0 nothing is (the caller loads them later).
    explicit CStretchBitmapButton(UINT up = 0, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
};
