// The dialog layout manager of the film merge tool: records each control's distances from its
// references once, and on every size change puts the controls back at those distances,
// letting the members of a group share the free width or height equally.
#include "filmmerge/flm_layout.h"

#include <algorithm>
#include <new>

namespace {

// Turns a table of anchors into control positions whenever the dialog changes size. Attach has to
// run first, while the controls still stand at their designed places, because the distances it
// stores are the only layout data OnSize works from. OnSize first enforces the size limits, then
// walks the table from top to bottom and asks PlaceControl for each rectangle. PlaceControl reads
// the reference controls from their live windows, so an entry is right only if the controls it is
// anchored to have already been moved in the same pass.
constexpr int E = DLG_ANCHOR_EDGE;

void moveControl(HWND dialog, int id, const RECT &r)
{
    // A table may name a control that the dialog does not have; such an entry is skipped.
    HWND item = GetDlgItem(dialog, id);
    if (!item) return;
    SetWindowPos(item, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// One axis of a control's place: a near anchor (or none at all) keeps the near distance; a
// far anchor alone carries the control with that edge; both stretch it.
void placeSpan(int nearAnchor, int farAnchor, int nearEdge, int farEdge, int size, LONG &lo, LONG &hi)
{
    // With near edge 10, far edge 90 and size 50, a near anchor or none gives 10 to 60, a far
    // anchor alone 40 to 90, and both 10 to 90, where the recorded size no longer counts.
    if (nearAnchor != 0 || farAnchor == 0) {
        lo = nearEdge;
        hi = (nearAnchor != 0 && farAnchor != 0) ? farEdge : lo + size;
    } else {
        hi = farEdge;
        lo = hi - size;
    }
}

// A size limit: each negative part stands for the dialog's present client size.
void sizeOrClient(HWND dialog, int width, int height, int &outWidth, int &outHeight)
{
    // The client size is read now and stored by the caller as a plain number, so later resizing
    // does not shift the limit. Zero is not negative and passes through unchanged.
    RECT client{0, 0, 0, 0};
    GetClientRect(dialog, &client);
    outWidth = width < 0 ? client.right - client.left : width;
    outHeight = height < 0 ? client.bottom - client.top : height;
}

}  // namespace

// Rows of the layer table: the Paint/Scratch buttons, the Delete buttons and the name edits.
#define FLM_PS_ROW(id, above) {id, 0, above, 1541, 0, 0},
// Both edits of a row hang between the row above and the Paint/Scratch button of the next row, so
// they stretch if that gap changes. The last row passes 0 for nextPs, which leaves it without a
// bottom anchor and keeps its recorded height.
#define FLM_ROW(del, name, delAbove, nameAbove, nextPs)                                                      \
    {del, 0, delAbove, 1230, nextPs, 0}, {name, 0, nameAbove, 1009, nextPs, 0},

// The order is part of the data: an entry must come after every control it names, and members of a
// share group must follow their start entry directly. Help is tied to the bottom right corner, and
// Cancel, OK and View Film chain leftwards from it, so they are placed first.
const DlgAnchor FLM_FILM_DLG_ANCHORS[] = {
    {1558, 0, 0, E, E, 0},     // Help
    {2, 0, 0, 1558, E, 0},     // Cancel
    {1, 0, 0, 2, E, 0},        // OK
    {7062, 0, 0, 1, E, 0},     // View Film
    {1541, 0, E, E, 0, 0},     // layer table scroll bar
    {1568, 0, E, E, 0, 0},     // label Paint/Scratch
    {1567, 0, E, 1568, 0, 0},  // label Delete
    {1566, 0, E, 1567, 0, 0},  // label Layer Name
    FLM_PS_ROW(1230, 1568) FLM_PS_ROW(1231, 1230) FLM_PS_ROW(1232, 1231) FLM_PS_ROW(1233, 1232) FLM_PS_ROW(
        1243, 1233) FLM_PS_ROW(1244, 1243) FLM_PS_ROW(1245, 1244) FLM_PS_ROW(1246, 1245)
        FLM_PS_ROW(1247, 1246) FLM_PS_ROW(1250, 1247) FLM_PS_ROW(1251, 1250) FLM_PS_ROW(1252, 1251)
            FLM_PS_ROW(1253, 1252) FLM_PS_ROW(1254, 1253) FLM_PS_ROW(1255, 1254) FLM_PS_ROW(
                1256, 1255) FLM_ROW(1009, 1542, 1567, 1566, 1231) FLM_ROW(1010, 1543, 1009, 1542, 1232)
                FLM_ROW(1011, 1544, 1010, 1543, 1233) FLM_ROW(1012, 1545, 1011, 1544, 1243) FLM_ROW(
                    1013, 1546, 1012, 1545, 1244) FLM_ROW(1014, 1547, 1013, 1546, 1245)
                    FLM_ROW(1015, 1548, 1014, 1547, 1246) FLM_ROW(1016, 1549, 1015, 1548, 1247)
                        FLM_ROW(1017, 1550, 1016, 1549, 1250) FLM_ROW(1018, 1551, 1017, 1550, 1251)
                            FLM_ROW(1019, 1552, 1018, 1551, 1252) FLM_ROW(1020, 1553, 1019, 1552, 1253)
                                FLM_ROW(1021, 1554, 1020, 1553, 1254) FLM_ROW(1022, 1555, 1021, 1554, 1255)
                                    FLM_ROW(1023, 1556, 1022, 1555, 1256) FLM_ROW(1024, 1557, 1023, 1556, 0){
                                        3, 0, 1557, 1009, 0, 0},  // Add All
    {4, 3, 1557, 0, 0, 0},                                        // Remove All
    {1565, E, 0, 7062, E, 0},                                     // Output Type group
    {7052, E, 0, 0, E, 0},
    {7053, E, 0, 0, E, 0},
    {7054, E, 0, 0, E, 0},
    {1569, E, 0, 0, E, 0},
    {1570, E, 0, 0, E, 0},
    {1005, E, E, 7062, 0, DLG_SHARE_START | DLG_SHARE_HEIGHT},  // films list
    {1540, E, 1005, 7062, E, DLG_SHARE_HEIGHT},                 // Gerber files list
    {1564, E, 1005, 7062, 1565, 0},                             // Gerber Files group
    {1234, 0, 0, 7062, 1565, 0},                                // Delete/Keep
    {1235, E, 0, 0, 1565, 0},                                   // Keep All
    {1563, E, E, 7062, 1564, 0},                                // Films group
    {1561, E, E, 7062, 0, 0},                                   // Directory
    {1562, 1561, E, 0, 0, 0},                                   // "..."
    {1000, E, E, 7062, 0, 0},                                   // film name
    {1539, E, E, 0, 0, 0},                                      // Add
    {1007, 0, E, 7062, 0, 0},                                   // Delete
    {7063, E, E, 0, 0, 0},                                      // Negative Image
    {0, 0, 0, 0, 0, 0},
};

#undef FLM_PS_ROW
#undef FLM_ROW

// Gives the present position, not the recorded one. GetWindowRect answers in screen coordinates,
// so both corners are converted to the dialog's client area, the system that SetWindowPos expects
// for child windows.
RECT CDlgLayout::ControlRect(int id) const
{
    RECT r{0, 0, 0, 0};
    HWND item = m_dialog ? GetDlgItem(m_dialog, id) : HWND();
    if (!item) return r;
    GetWindowRect(item, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ScreenToClient(m_dialog, &tl);
    ScreenToClient(m_dialog, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

// Replaces any earlier table but leaves the size limits alone. The count is set only after the
// distances have their memory, so a failed allocation returns 0 with an empty layout, and OnSize
// then moves no control.
int CDlgLayout::Attach(HWND dialog, const DlgAnchor *table)
{
    m_dialog = dialog;
    m_table = table;
    m_count = 0;
    m_distances.clear();
    if (!table) return 1;
    int count = 0;
    while (table[count].id != 0) count++;
    try {
        m_distances.resize((size_t)count);
    } catch (const std::bad_alloc &) {
        m_table = nullptr;
        return 0;
    }
    m_count = count;
    RECT client{0, 0, 0, 0};
    GetClientRect(dialog, &client);
    for (int i = 0; i < count; i++) {
        const DlgAnchor &a = table[i];
        RECT r = ControlRect(a.id);
        // Anchors 0 and -1 both measure from the client area here; they differ only later, in
        // placeSpan, which tests for zero.
        int leftRef = a.left > 0 ? ControlRect(a.left).right : 0;
        int topRef = a.top > 0 ? ControlRect(a.top).bottom : 0;
        int rightRef = a.right > 0 ? ControlRect(a.right).left : client.right;
        int bottomRef = a.bottom > 0 ? ControlRect(a.bottom).top : client.bottom;
        Distances &d = m_distances[(size_t)i];
        d.left = r.left - leftRef;
        d.top = r.top - topRef;
        // Far distances count inwards from the reference: a right edge at 390 in a client area 400
        // wide gives 10, and at width 500 the edge returns to 490.
        d.right = rightRef - r.right;
        d.bottom = bottomRef - r.bottom;
        d.width = r.right - r.left;
        d.height = r.bottom - r.top;
    }
    return 1;
}

RECT CDlgLayout::PlaceControl(int index, int clientWidth, int clientHeight, int sharedWidth,
                              int sharedHeight) const
{
    const DlgAnchor &a = m_table[index];
    const Distances &d = m_distances[(size_t)index];
    int leftRef = a.left > 0 ? ControlRect(a.left).right : 0;
    int topRef = a.top > 0 ? ControlRect(a.top).bottom : 0;
    int rightRef = a.right > 0 ? ControlRect(a.right).left : clientWidth;
    int bottomRef = a.bottom > 0 ? ControlRect(a.bottom).top : clientHeight;

    RECT r;
    placeSpan(a.left, a.right, leftRef + d.left, rightRef - d.right, d.width, r.left, r.right);
    placeSpan(a.top, a.bottom, topRef + d.top, bottomRef - d.bottom, d.height, r.top, r.bottom);
    // A shared size overrides the far edge and leaves the left or top edge where the anchors put
    // it. Zero or less means no sharing on that axis.
    if (sharedWidth > 0) r.right = r.left + sharedWidth;
    if (sharedHeight > 0) r.bottom = r.top + sharedHeight;
    return r;
}

void CDlgLayout::OnSize(UINT sizeType, int width, int height)
{
    if (!m_dialog || !IsWindow(m_dialog)) return;
    // Minimizing also sends a size message, and laying out for that size would be pointless, so
    // only restored and maximized sizes go on.
    if (sizeType != SIZE_RESTORED && sizeType != SIZE_MAXIMIZED) return;
    int w = width, h = height;
    if (m_hasMin) {
        w = std::max(w, m_minWidth);
        h = std::max(h, m_minHeight);
    }
    // The maximum is applied after the minimum and therefore wins if the two conflict. A maximum
    // of 0 leaves that axis unlimited.
    if (m_hasMax) {
        if (m_maxWidth > 0) w = std::min(w, m_maxWidth);
        if (m_maxHeight > 0) h = std::min(h, m_maxHeight);
    }
    if (w != width || h != height) {
        // The window size for that client size; the size message that follows lays out.
        RECT window, client;
        GetWindowRect(m_dialog, &window);
        GetClientRect(m_dialog, &client);
        // SetWindowPos takes the outer size, so the borders and caption are added back: a 416 wide
        // window with a 400 wide client area has a frame of 16.
        int frameW = (window.right - window.left) - (client.right - client.left);
        int frameH = (window.bottom - window.top) - (client.bottom - client.top);
        SetWindowPos(m_dialog, HWND(), 0, 0, w + frameW, h + frameH,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    int i = 0;
    while (i < m_count) {
        const DlgAnchor &a = m_table[i];
        RECT r = PlaceControl(i, w, h);
        moveControl(m_dialog, a.id, r);
        if (!(a.share & DLG_SHARE_START)) {
            i++;
            continue;
        }
        // A group: its members follow while they share a bit with it.
        const int groupShare = a.share;
        // First pass over a group: each member goes to its ordinary place, which yields the total
        // span and lets later members anchor to earlier ones.
        std::vector<int> members{i};
        RECT joined = r;
        int j = i + 1;
        for (; j < m_count; j++) {
            const DlgAnchor &m = m_table[j];
            // A new start entry ends the group even if it shares the same axis, and so does an
            // entry with no axis bit in common with the start.
            if ((m.share & DLG_SHARE_START) || !(m.share & groupShare & (DLG_SHARE_WIDTH | DLG_SHARE_HEIGHT)))
                break;
            RECT mr = PlaceControl(j, w, h);
            moveControl(m_dialog, m.id, mr);
            members.push_back(j);
            joined.left = std::min(joined.left, mr.left);
            joined.top = std::min(joined.top, mr.top);
            joined.right = std::max(joined.right, mr.right);
            joined.bottom = std::max(joined.bottom, mr.bottom);
        }
        // The gaps between neighbours are taken out before dividing, so that they survive the
        // sharing.
        int gapX = 0, gapY = 0;
        for (size_t k = 1; k < members.size(); k++) {
            RECT prev = ControlRect(m_table[members[k - 1]].id);
            RECT next = ControlRect(m_table[members[k]].id);
            gapX += next.left - prev.right;
            gapY += next.top - prev.bottom;
        }
        int n = (int)members.size();
        int sharedW = (groupShare & DLG_SHARE_WIDTH) ? ((joined.right - joined.left) - gapX) / n : 0;
        // Example: the films list at 20 to 120 and the input list at 130 to 330 span 310; less the
        // gap of 10, each gets 150. The division drops any remainder.
        int sharedH = (groupShare & DLG_SHARE_HEIGHT) ? ((joined.bottom - joined.top) - gapY) / n : 0;
        // Second pass, again in table order: once the first list ends at 170, the second, anchored
        // to it, starts at 180 and ends at 330.
        for (int m : members) moveControl(m_dialog, m_table[m].id, PlaceControl(m, w, h, sharedW, sharedH));
        // Resumes at the entry that ended the group, which has not been placed yet.
        i = j;
    }
    InvalidateRect(m_dialog, nullptr, TRUE);
}

void CDlgLayout::SetMinSize(int width, int height)
{
    if (!m_dialog) return;
    m_hasMin = TRUE;
    sizeOrClient(m_dialog, width, height, m_minWidth, m_minHeight);
}

// A negative part freezes the present client size as the limit, while 0 leaves that axis free.
void CDlgLayout::SetMaxSize(int width, int height)
{
    if (!m_dialog) return;
    m_hasMax = TRUE;
    sizeOrClient(m_dialog, width, height, m_maxWidth, m_maxHeight);
}
