// The MDI frame's tab groups: which child is in which group, the groups' layout and splitters,
// the commands that make and merge groups, and the groups kept in the application's settings.
#include "CMDIFrameWndExImpl.h"
#include <algorithm>

using mdiframe::ChildHandles;
using mdiframe::FindChild;

namespace {

// Group g uses this value plus g - 1, so with 16 groups the last strip is 0xE8F1 + 14 = 0xE8FF,
// one below the client's id.
const UINT ID_MDI_TABBAR_NEXT = 0xE8F1;   // strips of later groups count up from here
// Their ids stop short of AFX_IDW_PANE_FIRST (0xE900), the MDI client's own.
const int MAX_GROUPS = 16;
// For a pair of groups too small for this, MoveMDITabGroupSplitter lowers the limit to half their
// combined size.
const int GROUP_MIN_EXTENT = 60;          // a splitter stops this far from a group's far edge
// Used for a stored group without a weight. Weights are relative shares, so only their ratio
// matters to the layout.
const int WEIGHT_DEFAULT = 1000;
const WCHAR GROUPS_SECTION[] = L"Workspace\\MDITabGroups";
// Joins the titles of one group's children into a single stored string; LoadMDITabGroups splits at
// the same character.
const WCHAR TITLE_SEPARATOR = L'\n';

// Null when there is no application object or it has no name; saving and loading then do nothing.
CWinApp* SettingsApp()
{
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->m_pszAppName ? pApp : nullptr;
}

// Builds the key for one group's value, for example "Weight" and 2 give "Weight-2".
CString Entry(LPCWSTR lpszName, int i)
{
    CString s;
    s.Format(L"%ls-%d", lpszName, i);
    return s;
}

} // namespace

// The first group's strip is a member of the frame; group g after it uses m_lstExtraBars[g - 1].
// The second bound covers a group whose strip could not be created, so callers must expect null.
CMDITabBar* CMDIFrameWndEx::GetMDITabGroupBar(int iGroup)
{
    if (iGroup == 0)
        return &m_wndTabBar;
    if (iGroup < 0 || iGroup >= GetMDITabGroupCount() || static_cast<size_t>(iGroup) > m_lstExtraBars.size())
        return nullptr;
    return m_lstExtraBars[static_cast<size_t>(iGroup - 1)].get();
}

// Returns a reference, not a copy: adding, moving or closing children changes it, so don't hold it
// across such calls. A bad index yields a shared empty list.
const std::vector<CMDIChildWnd*>& CMDIFrameWndEx::GetMDITabGroupChildren(int iGroup) const
{
    static const std::vector<CMDIChildWnd*> s_none;
    if (iGroup < 0 || iGroup >= GetMDITabGroupCount())
        return s_none;
    return m_lstGroups[static_cast<size_t>(iGroup)].lstChildren;
}

CMDIChildWnd* CMDIFrameWndEx::GetMDITabGroupActive(int iGroup) const
{
    if (iGroup < 0 || iGroup >= GetMDITabGroupCount())
        return nullptr;
    return m_lstGroups[static_cast<size_t>(iGroup)].pActive;
}

// Compares pointers only and does not dereference the child. Returns -1 for null or an ungrouped
// child, which callers must test before using the result as an index.
int CMDIFrameWndEx::FindMDITabGroup(const CMDIChildWnd* pChild) const
{
    if (!pChild)
        return -1;
    for (size_t i = 0; i < m_lstGroups.size(); ++i) {
        const std::vector<CMDIChildWnd*>& lst = m_lstGroups[i].lstChildren;
        if (std::find(lst.begin(), lst.end(), pChild) != lst.end())
            return static_cast<int>(i);
    }
    return -1;
}

// Lists children group by group, in tab order within each.
std::vector<CMDIChildWnd*> CMDIFrameWndEx::GetChildrenInGroupOrder() const
{
    std::vector<CMDIChildWnd*> result;
    for (const TabGroup& group : m_lstGroups)
        result.insert(result.end(), group.lstChildren.begin(), group.lstChildren.end());
    // A child not yet in a group (made before the frame listed it) still counts.
    for (CMDIChildWnd* pChild : m_lstChildren)
        if (std::find(result.begin(), result.end(), pChild) == result.end())
            result.push_back(pChild);
    return result;
}

// In the frame's client coordinates, as of the last LayoutGroups; empty for a bad index.
CRect CMDIFrameWndEx::GetMDITabGroupRect(int iGroup) const
{
    if (iGroup < 0 || iGroup >= GetMDITabGroupCount())
        return CRect();
    return m_lstGroups[static_cast<size_t>(iGroup)].rcGroup;
}

// Keeps each child in at most one group: one that already has a group is left there, so a move
// must call RemoveFromGroup first. The first child to join becomes the group's front tab.
void CMDIFrameWndEx::AddToGroup(CMDIChildWnd* pChild, int iGroup)
{
    if (FindMDITabGroup(pChild) >= 0 || iGroup < 0 || iGroup >= GetMDITabGroupCount())
        return;
    TabGroup& group = m_lstGroups[static_cast<size_t>(iGroup)];
    group.lstChildren.push_back(pChild);
    if (!group.pActive)
        group.pActive = pChild;
}

void CMDIFrameWndEx::RemoveFromGroup(CMDIChildWnd* pChild)
{
    const int iGroup = FindMDITabGroup(pChild);
    if (iGroup < 0)
        return;
    TabGroup& group = m_lstGroups[static_cast<size_t>(iGroup)];
    auto it = std::find(group.lstChildren.begin(), group.lstChildren.end(), pChild);
    // The position is noted before the erase to choose the new front. With tabs A, B, C, removing
    // B (1) brings C forward; removing C gives min(2, 1) = 1, which is B.
    const size_t iTab = static_cast<size_t>(it - group.lstChildren.begin());
    group.lstChildren.erase(it);
    if (group.pActive == pChild)
        // The neighbour that took the tab's place, or the one before it at the end.
        group.pActive = group.lstChildren.empty() ? nullptr
                        : group.lstChildren[std::min(iTab, group.lstChildren.size() - 1)];
    // The last remaining group stays even when empty, so m_lstGroups[0] can be used without a
    // check. Erasing another group shifts the indexes after it and invalidates references to
    // groups, so callers must look theirs up again.
    if (group.lstChildren.empty() && m_lstGroups.size() > 1) {
        // Its share goes to the neighbour that takes its place on screen.
        const size_t iHeir = iGroup > 0 ? static_cast<size_t>(iGroup - 1) : 1;
        // Handing over the weight keeps the total unchanged, so the other groups keep their
        // proportions. It must happen before the erase, while both entries exist.
        m_lstGroups[iHeir].nWeight += group.nWeight;
        m_lstGroups.erase(m_lstGroups.begin() + iGroup);
    }
}

// Returns the index actually used, after clamping iAt to the list. nSavedIndex ties the group to
// its stored counterpart, or is -1 for a group the user made.
int CMDIFrameWndEx::InsertGroup(int iAt, int nWeight, int nSavedIndex)
{
    iAt = std::max(0, std::min(iAt, GetMDITabGroupCount()));
    TabGroup group;
    group.nWeight = std::max(1, nWeight);
    group.nSavedIndex = nSavedIndex;
    // The insertion may move the whole vector, so a TabGroup reference taken earlier must not be
    // used after this call.
    m_lstGroups.insert(m_lstGroups.begin() + iAt, group);
    // A strip and a splitter for every group after the first, made once and kept.
    while (m_lstExtraBars.size() + 1 < m_lstGroups.size()) {
        auto pBar = std::make_unique<CMDITabBar>();
        // Strips belong to positions, not to particular groups: with no extra strip yet, this
        // makes the one for group 1. A group inserted in the middle therefore takes over the strip
        // at its index.
        const int iGroup = static_cast<int>(m_lstExtraBars.size()) + 1;
        // The group is already in the list when a strip fails, so the loop leaves fewer strips
        // than groups. Callers compare the new index with the strip count and take the group out
        // again.
        if (m_hWnd && !pBar->Create(this, ID_MDI_TABBAR_NEXT + static_cast<UINT>(iGroup - 1), iGroup))
            break;
        m_lstExtraBars.push_back(std::move(pBar));
        auto pSplitter = std::make_unique<CMDITabSplitter>();
        if (m_hWnd)
            pSplitter->Create(this, iGroup - 1);
        // Added in step with the strips: splitter i sits between groups i and i + 1.
        m_lstSplitters.push_back(std::move(pSplitter));
    }
    return iAt;
}

// Also decides whether the menu command is enabled. The child's group needs at least two children,
// since splitting off its only one would just empty it.
BOOL CMDIFrameWndEx::CanCreateMDITabGroup(const CMDIChildWnd* pChild, BOOL bVertical) const
{
    const int iGroup = FindMDITabGroup(pChild);
    if (!m_bTabbedMDI || iGroup < 0)
        return FALSE;
    if (m_lstGroups[static_cast<size_t>(iGroup)].lstChildren.size() < 2 || GetMDITabGroupCount() >= MAX_GROUPS)
        return FALSE;
    // All groups share one direction. It is free to choose while there is a single group; after
    // that, only the same direction is allowed.
    return m_lstGroups.size() == 1 || m_bVerticalGroups == bVertical;
}

BOOL CMDIFrameWndEx::CanMoveToMDITabGroup(const CMDIChildWnd* pChild, BOOL bNext) const
{
    const int iGroup = FindMDITabGroup(pChild);
    if (!m_bTabbedMDI || iGroup < 0)
        return FALSE;
    // The groups do not wrap around: the last has no next and the first no previous.
    return bNext ? iGroup + 1 < GetMDITabGroupCount() : iGroup > 0;
}

BOOL CMDIFrameWndEx::MDITabNewGroup(CMDIChildWnd* pChild, BOOL bVertical)
{
    if (!CanCreateMDITabGroup(pChild, bVertical))
        return FALSE;
    // The user arranges the groups now: what was stored no longer applies.
    m_lstRestore.clear();
    m_lstRestoreFronts.clear();
    const int iGroup = FindMDITabGroup(pChild);
    if (m_lstGroups.size() == 1)
        m_bVerticalGroups = bVertical;
    // The new group takes half of its neighbour's share.
    TabGroup& from = m_lstGroups[static_cast<size_t>(iGroup)];
    // A weight of 1001 splits into 500 for the new group and 501 for the old one. Neither falls
    // below 1, so both keep a share.
    const int nHalf = std::max(1, from.nWeight / 2);
    from.nWeight = std::max(1, from.nWeight - nHalf);
    const int iNew = InsertGroup(iGroup + 1, nHalf, -1);
    // With no extra strip made, index 1 is not below 0 + 1, so the new group is withdrawn before
    // the child has left its own.
    if (static_cast<size_t>(iNew) >= m_lstExtraBars.size() + 1) {
        m_lstGroups.erase(m_lstGroups.begin() + iNew);
        return FALSE;
    }
    // Removal comes first because AddToGroup ignores a child that still has a group. The old group
    // had two children or more, so it survives and iNew stays valid.
    RemoveFromGroup(pChild);
    AddToGroup(pChild, iNew);
    m_lstGroups[static_cast<size_t>(iNew)].pActive = pChild;
    // Layout must precede activation: ActivateFrame asks for the child's rectangle, which comes
    // from the new group once it has been laid out.
    RecalcLayout();
    pChild->ActivateFrame(-1);
    return TRUE;
}

// Moves to the adjacent group; MDITabMoveToGroup does the work and takes any index.
BOOL CMDIFrameWndEx::MDITabMoveToNextGroup(CMDIChildWnd* pChild, BOOL bNext)
{
    if (!CanMoveToMDITabGroup(pChild, bNext))
        return FALSE;
    const int iGroup = FindMDITabGroup(pChild);
    return MDITabMoveToGroup(pChild, bNext ? iGroup + 1 : iGroup - 1);
}

BOOL CMDIFrameWndEx::MDITabMoveToGroup(CMDIChildWnd* pChild, int iTarget)
{
    const int iGroup = FindMDITabGroup(pChild);
    if (!m_bTabbedMDI || iGroup < 0 || iTarget < 0 || iTarget >= GetMDITabGroupCount() || iTarget == iGroup)
        return FALSE;
    m_lstRestore.clear();
    m_lstRestoreFronts.clear();
    // The count shows whether removal emptied and erased the old group. Moving the only child of
    // group 0 to group 2 leaves two groups, and the target is then index 1.
    const size_t nBefore = m_lstGroups.size();
    RemoveFromGroup(pChild);
    // The child's own group went, and the groups after it moved down by one.
    if (m_lstGroups.size() != nBefore && iTarget > iGroup)
        --iTarget;
    AddToGroup(pChild, iTarget);
    // AddToGroup sets the front only in a group that has none, so a moved child must be brought
    // forward explicitly.
    m_lstGroups[static_cast<size_t>(iTarget)].pActive = pChild;
    RecalcLayout();
    pChild->ActivateFrame(-1);
    return TRUE;
}

// Takes screen coordinates, as GetWindowRect returns them. Strips that are hidden or have no
// window are passed over; -1 means the point is over none.
int CMDIFrameWndEx::MDITabGroupStripFromPoint(CPoint ptScreen) const
{
    for (int i = 0; i < GetMDITabGroupCount(); ++i) {
        const CMDITabBar* pBar = i == 0 ? &m_wndTabBar : m_lstExtraBars[static_cast<size_t>(i - 1)].get();
        CRect rc;
        if (pBar->m_hWnd && ::IsWindowVisible(pBar->m_hWnd) && ::GetWindowRect(pBar->m_hWnd, &rc) && rc.PtInRect(ptScreen))
            return i;
    }
    return -1;
}

// Divides the area along one axis by weight, leaving a splitter's width between groups. It only
// computes rectangles; ShowGroupWindows and the client layout move the windows afterwards.
void CMDIFrameWndEx::LayoutGroups(const CRect& rcArea)
{
    const int nGroups = GetMDITabGroupCount();
    const int nSplitter = CMDITabSplitter::GetWidth();
    const BOOL bVertical = m_bVerticalGroups;
    // Three groups have two splitters between them, so only the remainder is shared out. It can be
    // negative in a tiny window, which is why it is clamped below.
    const int nExtent = (bVertical ? rcArea.Width() : rcArea.Height()) - nSplitter * (nGroups - 1);
    // An extent of 100 with weights 1, 1, 1 gives 33, 33 and then the remaining 34. The product is
    // taken in 64 bits, since a weight of 1000000 times 3000 pixels would not fit an int.
    int nWeights = 0;
    for (const TabGroup& group : m_lstGroups)
        nWeights += group.nWeight;
    const int h = std::min(m_wndTabBar.GetBarHeight(), static_cast<int>(rcArea.Height()));
    const BOOL bTop = m_tabInfo.m_tabLocation != CMFCTabCtrl::LOCATION_BOTTOM;
    int nPos = bVertical ? rcArea.left : rcArea.top;
    int nUsed = 0;
    for (int i = 0; i < nGroups; ++i) {
        TabGroup& group = m_lstGroups[static_cast<size_t>(i)];
        // The last group takes what rounding left over.
        int nSize = i + 1 == nGroups ? std::max(0, nExtent - nUsed)
                                     : static_cast<int>(static_cast<long long>(std::max(0, nExtent)) * group.nWeight / std::max(1, nWeights));
        // Sums the sizes without splitters, to match nExtent, while nPos also steps over the
        // splitters.
        nUsed += nSize;
        CRect rc = rcArea;
        if (bVertical) {
            rc.left = nPos;
            rc.right = nPos + nSize;
        } else {
            rc.top = nPos;
            rc.bottom = nPos + nSize;
        }
        nPos += nSize + nSplitter;
        group.rcGroup = rc;
        group.rcDocs = rc;
        // Tells GetMDIChildRect that rcDocs is usable; until then a child gets the whole client
        // area.
        group.bLaidOut = TRUE;
        // A group lower than a strip gives all its height to the strip, leaving rcDocs with zero
        // height rather than turned inside out.
        const int hBar = std::max(0, std::min(h, static_cast<int>(rc.Height())));
        if (bTop)
            group.rcDocs.top += hBar;
        else
            group.rcDocs.bottom -= hBar;
    }
}

// Applies the rectangles from LayoutGroups, so it must run after it. It goes through the strips
// made so far, not the groups, in order to hide those that are left over.
void CMDIFrameWndEx::ShowGroupWindows()
{
    const int nGroups = GetMDITabGroupCount();
    const BOOL bTop = m_tabInfo.m_tabLocation != CMFCTabCtrl::LOCATION_BOTTOM;
    const int nSplitter = CMDITabSplitter::GetWidth();
    for (int i = 0; i < static_cast<int>(m_lstExtraBars.size()) + 1; ++i) {
        CMDITabBar* pBar = i == 0 ? &m_wndTabBar : m_lstExtraBars[static_cast<size_t>(i - 1)].get();
        if (!pBar->m_hWnd)
            continue;
        // Groups have merged since this strip was made. It is hidden and kept for the next group
        // at that position.
        if (i >= nGroups) {
            pBar->ShowWindow(SW_HIDE);
            continue;
        }
        const TabGroup& group = m_lstGroups[static_cast<size_t>(i)];
        // The strip covers what rcGroup has beyond rcDocs, at the top or the bottom.
        CRect rcBar = group.rcGroup;
        if (bTop)
            rcBar.bottom = group.rcDocs.top;
        else
            rcBar.top = group.rcDocs.bottom;
        // Above the MDI client, which they overlap when the groups lie one above the other.
        ::SetWindowPos(pBar->m_hWnd, HWND_TOP, rcBar.left, rcBar.top, rcBar.Width(), rcBar.Height(),
                       SWP_NOACTIVATE | SWP_SHOWWINDOW);
        pBar->Invalidate(FALSE);
    }
    for (size_t i = 0; i < m_lstSplitters.size(); ++i) {
        CMDITabSplitter* pSplitter = m_lstSplitters[i].get();
        if (!pSplitter->m_hWnd)
            continue;
        // Splitter i needs a group i + 1 behind it; without one it is hidden.
        if (static_cast<int>(i) + 1 >= nGroups) {
            pSplitter->ShowWindow(SW_HIDE);
            continue;
        }
        const CRect& rcBefore = m_lstGroups[i].rcGroup;
        // Starts as the group's rectangle to keep its extent across the split, then is narrowed to
        // the gap LayoutGroups left behind that group.
        CRect rc = rcBefore;
        if (m_bVerticalGroups) {
            rc.left = rcBefore.right;
            rc.right = rc.left + nSplitter;
        } else {
            rc.top = rcBefore.bottom;
            rc.bottom = rc.top + nSplitter;
        }
        pSplitter->SetVertical(m_bVerticalGroups);
        ::SetWindowPos(pSplitter->m_hWnd, HWND_TOP, rc.left, rc.top, rc.Width(), rc.Height(),
                       SWP_NOACTIVATE | SWP_SHOWWINDOW);
        pSplitter->Invalidate(FALSE);
    }
}

// iGroup is the group before the splitter and nDelta the movement in pixels, positive toward the
// later group. Only the two neighbours change size.
void CMDIFrameWndEx::MoveMDITabGroupSplitter(int iGroup, int nDelta)
{
    if (iGroup < 0 || iGroup + 1 >= GetMDITabGroupCount() || nDelta == 0)
        return;
    TabGroup& before = m_lstGroups[static_cast<size_t>(iGroup)];
    TabGroup& after = m_lstGroups[static_cast<size_t>(iGroup + 1)];
    const int nBefore = m_bVerticalGroups ? before.rcGroup.Width() : before.rcGroup.Height();
    const int nAfter = m_bVerticalGroups ? after.rcGroup.Width() : after.rcGroup.Height();
    const int nPair = nBefore + nAfter;
    if (nPair <= 0)
        return;
    // With sizes 200 and 100 and a move of +80, the pair is 300 and the limit 60, so 280 is cut to
    // 240 and the neighbour keeps 60. A pair of only 80 lowers the limit to 40.
    const int nMin = std::min(GROUP_MIN_EXTENT, nPair / 2);
    const int nNewBefore = std::max(nMin, std::min(nPair - nMin, nBefore + nDelta));
    // The shares become the groups' sizes in pixels, so that the layout puts the splitter
    // exactly where the mouse took it.
    for (TabGroup& group : m_lstGroups)
        group.nWeight = std::max(1, static_cast<int>(m_bVerticalGroups ? group.rcGroup.Width() : group.rcGroup.Height()));
    // These must follow the loop, which has just given both groups their old sizes. Converting
    // every group, not only this pair, keeps all weights in the same unit.
    before.nWeight = std::max(1, nNewBefore);
    after.nWeight = std::max(1, nPair - nNewBefore);
    RecalcLayout();
}

// Must run while the children are still in their groups, so OnClose calls it before the documents
// close. Children are recorded by window title, since handles mean nothing in the next run.
void CMDIFrameWndEx::SaveMDITabGroups()
{
    CWinApp* pApp = SettingsApp();
    if (!pApp)
        return;
    const int nGroups = GetMDITabGroupCount();
    pApp->WriteProfileInt(GROUPS_SECTION, L"Count", nGroups);
    pApp->WriteProfileInt(GROUPS_SECTION, L"Vertical", m_bVerticalGroups ? 1 : 0);
    for (int i = 0; i < nGroups; ++i) {
        const TabGroup& group = m_lstGroups[static_cast<size_t>(i)];
        CString strTitles;
        // Titles are written in tab order: children A and B are stored as A, a newline, then B.
        for (CMDIChildWnd* pChild : group.lstChildren) {
            CString s;
            pChild->GetWindowText(s);
            if (!strTitles.IsEmpty())
                strTitles += TITLE_SEPARATOR;
            strTitles += s;
        }
        pApp->WriteProfileString(GROUPS_SECTION, Entry(L"Group", i), strTitles);
        pApp->WriteProfileInt(GROUPS_SECTION, Entry(L"Weight", i), group.nWeight);
        CString strFront;
        // The front tab is also known by its title; an empty group stores an empty one.
        if (group.pActive)
            group.pActive->GetWindowText(strFront);
        pApp->WriteProfileString(GROUPS_SECTION, Entry(L"Front", i), strFront);
    }
}

// Reads the stored layout into m_lstRestore, then places the children that already exist. Those
// opened later are placed from OnMDIChildStateChanged, once their titles match.
void CMDIFrameWndEx::LoadMDITabGroups()
{
    m_lstRestore.clear();
    m_lstRestoreFronts.clear();
    CWinApp* pApp = SettingsApp();
    if (!pApp || !m_bTabbedMDI)
        return;
    // A missing count reads as 1, and a single group needs no restoring.
    const int nGroups = static_cast<int>(pApp->GetProfileInt(GROUPS_SECTION, L"Count", 1));
    // A stored count no run could have made is not ours to trust.
    if (nGroups < 2 || nGroups > MAX_GROUPS)
        return;
    // A layout stored without front tabs leaves each group's front as the start makes it.
    BOOL bAnyFront = FALSE;
    for (int i = 0; i < nGroups; ++i) {
        // An empty front is kept too, so that the position in this list equals the stored group's
        // index.
        m_lstRestoreFronts.push_back(pApp->GetProfileString(GROUPS_SECTION, Entry(L"Front", i), L""));
        bAnyFront = bAnyFront || !m_lstRestoreFronts.back().IsEmpty();
    }
    // Posted rather than sent, so the fronts are set only when the message queue is next
    // processed, after the current start-up code. If posting fails, nothing would use the list, so
    // it is dropped.
    if (!bAnyFront || !m_hWnd || !::PostMessageW(m_hWnd, mdiframe::WM_RESTORE_TAB_FRONTS, 0, 0))
        m_lstRestoreFronts.clear();
    m_bRestoreVertical = pApp->GetProfileInt(GROUPS_SECTION, L"Vertical", 1) != 0;
    for (int i = 0; i < nGroups; ++i) {
        int nWeight = static_cast<int>(pApp->GetProfileInt(GROUPS_SECTION, Entry(L"Weight", i), WEIGHT_DEFAULT));
        RestoredGroup restored;
        // The upper bound keeps the sum of 16 weights at 16 million or less, well within an int.
        restored.nWeight = std::max(1, std::min(nWeight, 1000000));
        CString strTitles = pApp->GetProfileString(GROUPS_SECTION, Entry(L"Group", i), L"");
        int nStart = 0;
        // For A, newline, B the first pass takes 0 to 1, the second starts at 2, finds no
        // separator and runs to 3; nStart is then 4 and the loop ends. An empty string makes one
        // pass and adds nothing.
        while (nStart <= strTitles.GetLength()) {
            int nEnd = strTitles.Find(TITLE_SEPARATOR, nStart);
            if (nEnd < 0)
                nEnd = strTitles.GetLength();
            CString strTitle = strTitles.Mid(nStart, nEnd - nStart);
            if (!strTitle.IsEmpty())
                restored.lstTitles.push_back(strTitle);
            nStart = nEnd + 1;
        }
        m_lstRestore.push_back(restored);
    }
    // The existing first group stands for stored group 0 and is not created again; its weight
    // takes effect at the next layout.
    m_lstGroups[0].nWeight = m_lstRestore[0].nWeight;
    m_lstGroups[0].nSavedIndex = 0;
    PlaceRestoredChildren();
}

// Matches children to stored titles and moves them, making groups as they are needed. It can run
// many times while documents open; m_bPlacing turns away a nested call while the lists are
// changing.
void CMDIFrameWndEx::PlaceRestoredChildren()
{
    if (m_bPlacing || m_lstRestore.empty() || !m_bTabbedMDI)
        return;
    m_bPlacing = TRUE;
    BOOL bMoved = FALSE;
    // Works on a copy of the handles, each looked up again, so a child closed meanwhile is
    // skipped.
    for (HWND hChild : ChildHandles(m_lstChildren)) {
        // The first group must also keep one child: moving its last would erase the group and
        // shift every index found below.
        CMDIChildWnd* pChild = FindChild(m_lstChildren, hChild);
        // Only a child still in the first group, where every new child starts, is placed.
        if (!pChild || FindMDITabGroup(pChild) != 0 || m_lstGroups[0].lstChildren.size() < 2)
            continue;
        CString strTitle;
        pChild->GetWindowText(strTitle);
        if (strTitle.IsEmpty())
            continue;
        for (size_t k = 0; k < m_lstRestore.size(); ++k) {
            std::vector<CString>& titles = m_lstRestore[k].lstTitles;
            auto it = std::find(titles.begin(), titles.end(), strTitle);
            if (it == titles.end())
                continue;
            // Each stored title is used once, so two children with the same title can fill two
            // stored places.
            titles.erase(it);
            // The first group's own children stay where every child starts.
            if (k == 0)
                break;
            const int nSavedIndex = static_cast<int>(k);
            int iGroup = -1;
            int iInsert = GetMDITabGroupCount();
            // Going backwards leaves iInsert at the first group with a higher stored index. With
            // stored groups 0 and 3 present, placing 2 gives iInsert 1 and the order 0, 2, 3.
            // Groups marked -1 match neither test.
            for (int g = GetMDITabGroupCount() - 1; g >= 0; --g) {
                const int nIndex = m_lstGroups[static_cast<size_t>(g)].nSavedIndex;
                if (nIndex == nSavedIndex)
                    iGroup = g;
                else if (nIndex > nSavedIndex)
                    iInsert = g;
            }
            if (iGroup < 0 && GetMDITabGroupCount() >= MAX_GROUPS)
                break;
            if (iGroup < 0) {
                // The stored direction is applied only at the first split; groups already on
                // screen keep theirs.
                if (m_lstGroups.size() == 1)
                    m_bVerticalGroups = m_bRestoreVertical;
                iGroup = InsertGroup(iInsert, m_lstRestore[k].nWeight, nSavedIndex);
                // No strip could be made for the new group, so it is withdrawn and the child stays
                // in the first group.
                if (static_cast<size_t>(iGroup) >= m_lstExtraBars.size() + 1) {
                    m_lstGroups.erase(m_lstGroups.begin() + iGroup);
                    break;
                }
            }
            // The first group has at least two children here, so it is not erased and iGroup
            // remains correct.
            RemoveFromGroup(pChild);
            AddToGroup(pChild, iGroup);
            m_lstGroups[static_cast<size_t>(iGroup)].pActive = pChild;
            bMoved = TRUE;
            break;
        }
    }
    // Kept whole until every title is placed: a stored group is known by its index.
    if (std::all_of(m_lstRestore.begin(), m_lstRestore.end(),
                    [](const RestoredGroup& g) { return g.lstTitles.empty(); }))
        m_lstRestore.clear();
    // Cleared before the layout, whose window moves run the children's handlers; a child opened
    // there can then be placed by its own call.
    m_bPlacing = FALSE;
    if (bMoved)
        RecalcLayout();
}

// Handles the message posted by LoadMDITabGroups. Swapping the list out first makes it a one-time
// action: a later message finds it empty, as does one arriving after the user has rearranged the
// groups.
LRESULT CMDIFrameWndEx::OnRestoreTabFronts(WPARAM, LPARAM)
{
    std::vector<CString> fronts;
    fronts.swap(m_lstRestoreFronts);
    if (fronts.empty() || !m_bTabbedMDI)
        return 0;
    // The view the start brought forward stays in front of its group, with the keyboard: the
    // application chose it. Every other group shows the tab it was left with.
    const int iKeyboard = FindMDITabGroup(MDIGetActive());
    BOOL bChanged = FALSE;
    for (int g = 0; g < GetMDITabGroupCount(); ++g) {
        TabGroup& group = m_lstGroups[static_cast<size_t>(g)];
        // A negative saved index marks a group that did not come from the settings, so it has no
        // stored front.
        if (g == iKeyboard || group.nSavedIndex < 0 || static_cast<size_t>(group.nSavedIndex) >= fronts.size())
            continue;
        const CString& strFront = fronts[static_cast<size_t>(group.nSavedIndex)];
        if (strFront.IsEmpty())
            continue;
        for (CMDIChildWnd* pChild : group.lstChildren) {
            CString strTitle;
            pChild->GetWindowText(strTitle);
            if (strTitle != strFront)
                continue;
            // Only the first child with the title is considered, and a relayout is needed only if
            // the front really changes.
            if (group.pActive != pChild) {
                group.pActive = pChild;
                bChanged = TRUE;
            }
            break;
        }
    }
    if (bChanged) {
        // The layout raises each group's front child without activating it, so the keyboard stays
        // where it was.
        RecalcLayout();
        UpdateMDITabbedBarsIcons();
    }
    return 0;
}
