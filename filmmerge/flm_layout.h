// The dialog layout manager of the film merge tool: keeps a resizable dialog's controls in
// place. Each control's edges are tied to the client area's edges or to the facing edge of
// an earlier control of the table, and members of a group can share the free width or
// height equally.
#pragma once

#include "platform/sys/wintypes.h"
#include "platform/win/window.h"

#include <vector>

// Anchor values: 0 none, -1 the client area's edge on that side, else the id of a control
// whose facing edge is the reference.
constexpr int DLG_ANCHOR_NONE = 0;
constexpr int DLG_ANCHOR_EDGE = -1;
// Share flags.
constexpr int DLG_SHARE_START = 1;
constexpr int DLG_SHARE_WIDTH = 2;
constexpr int DLG_SHARE_HEIGHT = 4;

// One control of a layout table; an entry with id 0 ends the table. A control's anchors
// stand earlier in the table than the control.
struct DlgAnchor {
    int id;
    int left, top, right, bottom;
    int share;
};

// The table of the film merge dialog (template 102): 76 controls and the end mark.
extern const DlgAnchor FLM_FILM_DLG_ANCHORS[];

class CDlgLayout {
public:
    CDlgLayout() = default;
    virtual ~CDlgLayout() = default;
    virtual void SetMinSize(int width, int height);
    virtual void SetMaxSize(int width, int height);
    // The WM_SIZE arguments.
    virtual void OnSize(UINT sizeType, int width, int height);

    // Records every control's distances from its references; 1 (also for no table).
    int Attach(HWND dialog, const DlgAnchor *table);

protected:
    // Distances of one control: left, top, right, bottom edge from their references, width,
    // height.
    struct Distances {
        int left, top, right, bottom, width, height;
    };
    // The rectangle of the control of entry index for a client area of width x height; the
    // width and height are replaced by the shared ones when those are positive.
    RECT PlaceControl(int index, int clientWidth, int clientHeight, int sharedWidth = 0,
                      int sharedHeight = 0) const;
    RECT ControlRect(int id) const;  // in client coordinates; empty for a missing control

    std::vector<Distances> m_distances;
    const DlgAnchor *m_table = nullptr;
    int m_count = 0;
    BOOL m_hasMin = FALSE;
    BOOL m_hasMax = FALSE;
    HWND m_dialog;
    int m_minWidth = 0, m_minHeight = 0;
    int m_maxWidth = 0, m_maxHeight = 0;
};
