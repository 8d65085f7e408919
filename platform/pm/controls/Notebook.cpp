// Notebook.cpp: WC_NOTEBOOK, pages with major tabs on the right, minor tabs along the bottom
// for the pages of the top page's section, a status line and page buttons below the page. Each
// page may hold a window, which the notebook sizes to the page (BKA_AUTOPAGESIZE) and shows
// while its page is on top; a page's window becomes the notebook's child. Page ids count up
// from 1 and are never reused.
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace controls {

namespace {

    constexpr LONG NB_BACK_PAGES = 4;   // pixels of back pages showing below and right of the page
    constexpr LONG NB_GAP = 2;

    // The page keeps only the handle of its window and does not destroy it. NULLHANDLE marks a
    // page without a window, which placing and hiding skip.
    struct Page {
        ULONG id = 0;
        USHORT style = 0;
        std::string tabText;
        std::string statusText;
        HWND window = NULLHANDLE;
    };

    // The state of one notebook window, reached through its window pointer at index 0. The pages
    // stand in reading order, and top holds an id rather than an index, so inserting or deleting
    // other pages does not change which page is on top. It is 0 exactly while there are no pages.
    struct Notebook {
        std::vector<Page> pages;
        ULONG nextId = 1;
        ULONG top = 0;
        SIZEL majorTab { 80, 20 };
        SIZEL minorTab { 60, 18 };
        SIZEL pageButton { 20, 18 };
        // Holds an RGB value or a colour index, as pageColorIsIndex says; nbPaint resolves an
        // index when it draws.
        LONG pageColor = LOOK_FIELD;
        bool pageColorIsIndex = false;
    };

    // Null until WM_CREATE has stored the data and again after WM_DESTROY. NotebookWndProc checks
    // this once, so the handlers it calls use the pointer without a test.
    Notebook* nbData(HWND hwnd) { return static_cast<Notebook*>(WinQueryWindowPtr(hwnd, 0)); }

    // Finds the page by linear search and gives -1 for an unknown id. Id 0 is not handed out, so
    // looking up an empty top also gives -1.
    LONG nbIndexOf(const Notebook& nb, ULONG id)
    {
        for (size_t i = 0; i < nb.pages.size(); ++i)
            if (nb.pages[i].id == id)
                return static_cast<LONG>(i);
        return -1;
    }

    // The pointer goes into the vector, so it is good only until a page is inserted or deleted.
    Page* nbPage(Notebook& nb, ULONG id)
    {
        LONG index = nbIndexOf(nb, id);
        return index < 0 ? nullptr : &nb.pages[index];
    }

    // The pages of the top page's section: from its major page up to the next one.
    std::pair<LONG, LONG> nbSection(const Notebook& nb)
    {
        LONG top = nbIndexOf(nb, nb.top);
        // With no pages the range is empty, and loops from first to last do nothing.
        if (top < 0)
            return { 0, 0 };
        // Walks back to the nearest major page. If pages stand before the first major page, the
        // walk ends at index 0 and they form a section of their own.
        LONG first = top;
        while (first > 0 && !(nb.pages[first].style & BKA_MAJOR))
            --first;
        // The end is exclusive. With styles major, minor, minor, major and the top page at index
        // 2, first walks back to 0 and last stops at 3, giving { 0, 3 }.
        LONG last = top + 1;
        while (last < static_cast<LONG>(nb.pages.size()) && !(nb.pages[last].style & BKA_MAJOR))
            ++last;
        return { first, last };
    }

    // Looks at the top page's section alone, so the strip of minor tabs can come and go, and the
    // page change its height, when the top page moves to another section.
    bool nbHasMinorTabs(const Notebook& nb)
    {
        auto [first, last] = nbSection(nb);
        for (LONG i = first; i < last; ++i)
            if (nb.pages[i].style & BKA_MINOR)
                return true;
        return false;
    }

    // Rectangles in window coordinates, with y growing upwards from the bottom. Painting, hit
    // testing and window placement each compute them afresh through nbLayout, which keeps them in
    // agreement without stored geometry.
    struct Layout {
        RECTL page {};       // the page, where its window goes
        RECTL status {};     // the status line
        RECTL previous {};   // page buttons
        RECTL next {};
        LONG tabsLeft = 0;   // major tabs run down from the top at this x
        LONG minorTop = 0;   // minor tabs run right along the bottom up to this y
    };

    // Works up from the bottom and in from the right. A 400 by 300 window with the default sizes
    // and no minor tabs has tabsLeft 320, the status line at { 4, 6, 270, 24 }, the buttons at {
    // 274, 6, 294, 24 } and { 294, 6, 314, 24 }, and the page at { 2, 26, 314, 298 }. Minor tabs
    // would raise all but the page's top edge by 18.
    Layout nbLayout(const RECTL& r, const Notebook& nb)
    {
        Layout l;
        l.tabsLeft = r.xRight - nb.majorTab.cx;
        LONG bottom = r.yBottom + (nbHasMinorTabs(nb) ? nb.minorTab.cy : 0);
        l.minorTop = bottom;
        LONG right = l.tabsLeft - NB_BACK_PAGES;
        LONG strip = bottom + NB_BACK_PAGES;
        l.status = { r.xLeft + 4, strip + 2, right - 2 * nb.pageButton.cx - 6, strip + 2 + nb.pageButton.cy };
        l.next = { right - nb.pageButton.cx - 2, strip + 2, right - 2, strip + 2 + nb.pageButton.cy };
        l.previous = { l.next.xLeft - nb.pageButton.cx, l.next.yBottom, l.next.xLeft, l.next.yTop };
        l.page = { r.xLeft + 2, l.status.yTop + 2, right - 2, r.yTop - 2 };
        // In a window too small for its parts, the page shrinks to zero width or height instead of
        // having its edges cross.
        l.page.xRight = std::max(l.page.xRight, l.page.xLeft);
        l.page.yTop = std::max(l.page.yTop, l.page.yBottom);
        return l;
    }

    // Brings the page windows in line with top and the layout: it hides the windows of other
    // pages, then moves and shows the top one. Code that changes top, a page's window or the sizes
    // in the layout calls it afterwards.
    void nbPlaceTopWindow(HWND hwnd, Notebook& nb)
    {
        Layout l = nbLayout(lookWindowRect(hwnd), nb);
        for (const Page& p : nb.pages) {
            if (!p.window)
                continue;
            if (p.id != nb.top) {
                WinShowWindow(p.window, FALSE);
                continue;
            }
            // A page without BKA_AUTOPAGESIZE has its window moved to the page's lower left
            // corner, but the window keeps its own size.
            ULONG flags = SWP_SHOW | SWP_MOVE | SWP_ZORDER;
            if (p.style & BKA_AUTOPAGESIZE)
                flags |= SWP_SIZE;
            // The window stays one pixel inside the page on each side, which takes 2 off both
            // width and height. For the page { 2, 26, 314, 298 } it goes to 3, 27 with size 310 by
            // 270.
            WinSetWindowPos(p.window, HWND_TOP, l.page.xLeft + 1, l.page.yBottom + 1,
                l.page.xRight - l.page.xLeft - 2, l.page.yTop - l.page.yBottom - 2, flags);
        }
    }

    // The one way a user action or BKM_TURNTOPAGE changes the top page. Turning to the page
    // already on top, or to an unknown id, returns early and sends no notification.
    void nbTurnTo(HWND hwnd, Notebook& nb, ULONG id)
    {
        if (id == nb.top || nbIndexOf(nb, id) < 0)
            return;
        // The pending notification goes out while the old page is still on top, and its reply is
        // not looked at. The structure lives on the stack, so the receiver must not keep the
        // pointer.
        PAGESELECTNOTIFY notify { hwnd, nb.top, id };
        lookNotify(hwnd, BKN_PAGESELECTEDPENDING, MPFROMP(&notify));
        // Read only after the pending notification, so that the second one names the page that was
        // really on top at the switch, even if the owner turned pages in between.
        ULONG from = nb.top;
        nb.top = id;
        // Comes after top is set, because both the choice of window and the height of the page
        // depend on it. The owner hears BKN_PAGESELECTED once the new window is in place.
        nbPlaceTopWindow(hwnd, nb);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        notify = { hwnd, from, id };
        lookNotify(hwnd, BKN_PAGESELECTED, MPFROMP(&notify));
    }

    // ---- Drawing -------------------------------------------------------------------------

    void nbDrawTab(HPS hps, const RECTL& tab, std::string_view text, bool current, LONG pageColor)
    {
        // The current tab takes the page's colour, so that it looks joined to the page.
        lookFill(hps, tab, current ? pageColor : LOOK_FACE);
        lookDrawEdge(hps, tab, Edge::Raised);
        FontBox font = lookFontBox(hps);
        Mnemonic label = lookParseMnemonic(text);
        LONG width = lookTextWidth(hps, label.text);
        LONG x = tab.xLeft + (tab.xRight - tab.xLeft - width) / 2;
        // Text is placed by its baseline, hence the added descender. In a tab 20 high, a font of
        // height 14 with descender 3 gets a margin of 3 and a baseline 6 above the tab's bottom.
        LONG y = tab.yBottom + (tab.yTop - tab.yBottom - font.height) / 2 + font.descender;
        RECTL inside { tab.xLeft + 1, tab.yBottom + 1, tab.xRight - 1, tab.yTop - 1 };
        lookDrawMnemonic(hps, label, x, y, inside, LOOK_BLACK);
    }

    void nbDrawPageButton(HPS hps, const RECTL& box, bool forward, bool enabled)
    {
        lookFill(hps, box, LOOK_FACE);
        lookDrawEdge2(hps, box, Edge::Raised);
        LONG color = enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT;
        LONG cx = (box.xLeft + box.xRight) / 2;
        LONG cy = (box.yBottom + box.yTop) / 2;
        // Four vertical lines make a solid triangle, from 7 pixels tall down to a single one. With
        // cx 10 and cy 9, forward draws x 9 to 12 and ends in its tip at 12, 9; backward starts at
        // x 12 and has its tip at 9.
        for (LONG i = 0; i < 4; ++i) {
            LONG x = forward ? cx - 1 + i : cx + 2 - i;
            lookLine(hps, x, cy - 3 + i, x, cy + 3 - i, color);
        }
    }

    // Paints from back to front: background, back pages, page, then tabs and the line below the
    // page. The pageColor given here must already be an RGB value.
    void nbDraw(HPS hps, const RECTL& rect, const Notebook& nb, LONG pageColor)
    {
        lookFill(hps, rect, LOOK_FACE);
        Layout l = nbLayout(rect, nb);
        // Back pages: lines stepping out below and right of the page.
        RECTL frame { l.page.xLeft - 2, l.status.yBottom - 2, l.page.xRight + 2, l.page.yTop + 2 };
        // The farthest sheet comes first, so that each nearer one covers part of it. Steps of 2
        // from 4 give two sheets, shifted right and down by 4 and by 2 pixels.
        for (LONG i = NB_BACK_PAGES; i > 0; i -= 2) {
            RECTL back { frame.xLeft + i, frame.yBottom - i, frame.xRight + i, frame.yTop - i };
            lookFill(hps, back, LOOK_LIGHT);
            lookDrawEdge(hps, back, Edge::Raised);
        }
        lookFill(hps, frame, pageColor);
        lookDrawEdge2(hps, frame, Edge::Raised);
        LONG top = nbIndexOf(nb, nb.top);
        LONG y = rect.yTop;
        // Major tabs stack downwards from the window's top, one for each major page. nbButtonDown
        // repeats this walk with the same height and gap, so a change here must be made there too.
        for (size_t i = 0; i < nb.pages.size(); ++i) {
            const Page& p = nb.pages[i];
            if (!(p.style & BKA_MAJOR))
                continue;
            auto [first, last] = nbSection(nb);
            // The tab is current when it heads the section that holds the top page, even if a
            // minor page is on top. If that section begins without a major page, no major tab is
            // current.
            bool current = static_cast<LONG>(i) == first && top >= first && top < last;
            // The current tab reaches 6 pixels further left, across the back pages and onto the
            // page's frame. With tabsLeft 320 the frame ends at 316 and the tab starts at 314, so
            // it covers the frame's right edge.
            RECTL tab { l.tabsLeft - (current ? NB_BACK_PAGES + 2 : 0), y - nb.majorTab.cy, rect.xRight, y };
            nbDrawTab(hps, tab, p.tabText, current, pageColor);
            y -= nb.majorTab.cy + NB_GAP;
        }
        if (nbHasMinorTabs(nb)) {
            auto [first, last] = nbSection(nb);
            LONG x = rect.xLeft + 4;
            // Only the section's minor pages get tabs here. nbButtonDown steps through them from
            // the same left margin and with the same gap.
            for (LONG i = first; i < last; ++i) {
                if (!(nb.pages[i].style & BKA_MINOR))
                    continue;
                RECTL tab { x, rect.yBottom, x + nb.minorTab.cx, l.minorTop };
                nbDrawTab(hps, tab, nb.pages[i].tabText, i == top, pageColor);
                x += nb.minorTab.cx + NB_GAP;
            }
        }
        // The status text shows only for a page with BKA_STATUSTEXTON, and it is drawn without
        // going through lookParseMnemonic as tab texts do.
        if (top >= 0 && (nb.pages[top].style & BKA_STATUSTEXTON)) {
            FontBox font = lookFontBox(hps);
            LONG baseline
                = l.status.yBottom + (l.status.yTop - l.status.yBottom - font.height) / 2 + font.descender;
            lookDrawMnemonic(
                hps, { nb.pages[top].statusText, -1 }, l.status.xLeft, baseline, l.status, LOOK_BLACK);
        }
        // A button looks enabled exactly when nbStep would find a page in that direction. With no
        // pages top is -1 and both are drawn disabled.
        nbDrawPageButton(hps, l.previous, false, top > 0);
        nbDrawPageButton(hps, l.next, true, top >= 0 && top + 1 < static_cast<LONG>(nb.pages.size()));
    }

    MRESULT nbPaint(HWND hwnd)
    {
        Notebook* nb = nbData(hwnd);
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        // An index is looked up before lookUseRgb, while the new presentation space still maps
        // indexes to colours; the drawing code takes RGB values.
        LONG pageColor = nb->pageColorIsIndex ? GpiQueryRGBColor(hps, 0, nb->pageColor) : nb->pageColor;
        lookUseRgb(hps);
        nbDraw(hps, lookWindowRect(hwnd), *nb, pageColor);
        WinEndPaint(hps);
        return 0;
    }

    // ---- Messages ------------------------------------------------------------------------

    MRESULT nbCreate(HWND hwnd)
    {
        // Answering WM_CREATE with TRUE makes the system give up creating the window, so a failed
        // allocation leaves no notebook without data.
        auto* nb = new (std::nothrow) Notebook;
        if (!nb)
            return MRFROMLONG(TRUE);
        WinSetWindowPtr(hwnd, 0, nb);
        return 0;
    }

    MRESULT nbDestroy(HWND hwnd)
    {
        delete nbData(hwnd);
        // Clearing the pointer sends messages that still arrive after this to WinDefWindowProc.
        // The page windows are children, so the system destroys them along with the notebook.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    MRESULT nbInsertPage(HWND hwnd, ULONG neighbour, USHORT style, USHORT order)
    {
        Notebook* nb = nbData(hwnd);
        LONG count = static_cast<LONG>(nb->pages.size());
        LONG at = count;
        // The neighbour matters only for BKA_NEXT and BKA_PREV, and those fail if it is unknown. A
        // failed insert answers 0, which is no page's id.
        LONG next = nbIndexOf(*nb, neighbour);
        switch (order) {
        case BKA_FIRST: at = 0; break;
        case BKA_LAST: at = count; break;
        case BKA_NEXT:
            if (next < 0)
                return 0;
            // With pages 1, 2, 3, inserting after 2 gives index 2 and the order 1, 2, 4, 3;
            // inserting before 2 gives index 1 and 1, 4, 2, 3.
            at = next + 1;
            break;
        case BKA_PREV:
            if (next < 0)
                return 0;
            at = next;
            break;
        default: return 0;
        }
        Page page;
        // Taken after the checks, so a refused insert uses up no id.
        page.id = nb->nextId++;
        page.style = style;
        nb->pages.insert(nb->pages.begin() + at, page);
        // The first page goes on top at once, without a page selection notification. It has no
        // window yet, so there is nothing to place.
        if (!nb->top)
            nb->top = page.id;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(page.id);
    }

    MRESULT nbDeletePage(HWND hwnd, ULONG id, USHORT how)
    {
        Notebook* nb = nbData(hwnd);
        // The id is ignored here. Page windows are hidden but stay children of the notebook, and
        // nextId keeps counting, so old ids do not come to mean new pages.
        if (how == BKA_ALL) {
            for (const Page& p : nb->pages)
                if (p.window)
                    WinShowWindow(p.window, FALSE);
            nb->pages.clear();
            nb->top = 0;
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return MRFROMLONG(TRUE);
        }
        LONG index = nbIndexOf(*nb, id);
        if (index < 0)
            return MRFROMLONG(FALSE);
        // Must happen before the erase: once the page is gone, nbPlaceTopWindow no longer knows
        // its window and could not hide it.
        if (nb->pages[index].window)
            WinShowWindow(nb->pages[index].window, FALSE);
        nb->pages.erase(nb->pages.begin() + index);
        if (nb->top == id) {
            // The page that moved into the gap becomes the top one, or the new last page if the
            // end was deleted. With ids 1, 2, 3, deleting 2 brings up 3, while deleting 3 brings
            // up 2. No notification is sent, because this does not go through nbTurnTo.
            nb->top = nb->pages.empty() ? 0 : nb->pages[std::min<size_t>(index, nb->pages.size() - 1)].id;
            nbPlaceTopWindow(hwnd, *nb);
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbQueryPageId(HWND hwnd, ULONG id, USHORT which)
    {
        Notebook* nb = nbData(hwnd);
        if (nb->pages.empty())
            return 0;
        // Used only for BKA_NEXT and BKA_PREV; the other queries ignore the id. An unknown id
        // gives -1, and the test for index >= 0 keeps BKA_NEXT from answering with the first page,
        // since -1 + 1 is 0.
        LONG index = nbIndexOf(*nb, id);
        switch (which) {
        case BKA_FIRST: return MRFROMLONG(nb->pages.front().id);
        case BKA_LAST: return MRFROMLONG(nb->pages.back().id);
        case BKA_TOP: return MRFROMLONG(nb->top);
        case BKA_NEXT:
            return MRFROMLONG(
                index >= 0 && index + 1 < static_cast<LONG>(nb->pages.size()) ? nb->pages[index + 1].id : 0);
        case BKA_PREV: return MRFROMLONG(index > 0 ? nb->pages[index - 1].id : 0);
        }
        return 0;
    }

    // The text is copied into the page, so the caller may free its own. A null pointer clears it.
    MRESULT nbSetText(HWND hwnd, ULONG id, PCSZ text, bool tab)
    {
        Notebook* nb = nbData(hwnd);
        Page* page = nbPage(*nb, id);
        if (!page)
            return MRFROMLONG(FALSE);
        (tab ? page->tabText : page->statusText) = text ? text : "";
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbQueryText(HWND hwnd, ULONG id, PBOOKTEXT out, bool tab)
    {
        Notebook* nb = nbData(hwnd);
        Page* page = nbPage(*nb, id);
        if (!page)
            return 0;
        const std::string& text = tab ? page->tabText : page->statusText;
        // A text too long for the buffer is cut and still ends in a null. With textLen 5,
        // "Settings" comes back as "Sett".
        if (out && out->pString && out->textLen > 0) {
            size_t length = std::min<size_t>(text.size(), out->textLen - 1);
            std::memcpy(out->pString, text.data(), length);
            out->pString[length] = '\0';
        }
        // Gives the full length without the null, even when the copy was cut or no buffer was
        // passed, so a caller can ask for the size first.
        return MRFROMLONG(text.size());
    }

    MRESULT nbSetPageWindow(HWND hwnd, ULONG id, HWND window)
    {
        Notebook* nb = nbData(hwnd);
        Page* page = nbPage(*nb, id);
        if (!page)
            return MRFROMLONG(FALSE);
        // The old window is about to drop out of the page list, after which nbPlaceTopWindow could
        // not hide it. Passing NULLHANDLE just detaches it.
        if (page->window && page->window != window)
            WinShowWindow(page->window, FALSE);
        // The notebook adopts the window, so that it lies on the page and goes with the notebook.
        if (window && WinQueryWindow(window, QW_PARENT) != hwnd)
            WinSetParent(window, hwnd, FALSE);
        page->window = window;
        // Shows the new window if its page is on top, and hides it otherwise.
        nbPlaceTopWindow(hwnd, *nb);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbSetDimensions(HWND hwnd, USHORT cx, USHORT cy, USHORT which)
    {
        Notebook* nb = nbData(hwnd);
        SIZEL* size = which == BKA_MAJORTAB ? &nb->majorTab
            : which == BKA_MINORTAB         ? &nb->minorTab
            : which == BKA_PAGEBUTTON       ? &nb->pageButton
                                            : nullptr;
        if (!size)
            return MRFROMLONG(FALSE);
        *size = { cx, cy };
        // Each of the three sizes feeds into the page rectangle, so the top window has to follow.
        nbPlaceTopWindow(hwnd, *nb);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbQueryDimensions(HWND hwnd, USHORT which)
    {
        Notebook* nb = nbData(hwnd);
        // Any kind other than minor tab or page button answers with the major tab size. The reply
        // packs cx into the low 16 bits and cy into the high 16.
        const SIZEL& size = which == BKA_MINORTAB ? nb->minorTab
            : which == BKA_PAGEBUTTON             ? nb->pageButton
                                                  : nb->majorTab;
        return MRFROM2SHORT(size.cx, size.cy);
    }

    MRESULT nbSetColors(HWND hwnd, LONG color, USHORT which)
    {
        Notebook* nb = nbData(hwnd);
        // Other kinds of colour are answered with TRUE and change nothing.
        if (which != BKA_BACKGROUNDPAGECOLORINDEX && which != BKA_BACKGROUNDPAGECOLOR)
            return MRFROMLONG(TRUE);
        nb->pageColor = color;
        nb->pageColorIsIndex = which == BKA_BACKGROUNDPAGECOLORINDEX;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbCalcPageRect(HWND hwnd, PRECTL rect, bool pageFromWindow)
    {
        if (!rect)
            return MRFROMLONG(FALSE);
        Notebook* nb = nbData(hwnd);
        Layout l = nbLayout(lookWindowRect(hwnd), *nb);
        // Uses the same one-pixel inset as nbPlaceTopWindow, so the result is the rectangle that
        // an automatically sized window fills.
        if (pageFromWindow)
            *rect = { l.page.xLeft + 1, l.page.yBottom + 1, l.page.xRight - 1, l.page.yTop - 1 };
        return MRFROMLONG(TRUE);
    }

    // Moves by list order across section borders and stops at both ends without wrapping. With no
    // pages the start is -1, and a step forward gives 0, which the range test rejects.
    void nbStep(HWND hwnd, Notebook& nb, int step)
    {
        LONG index = nbIndexOf(nb, nb.top) + step;
        if (index >= 0 && index < static_cast<LONG>(nb.pages.size()))
            nbTurnTo(hwnd, nb, nb.pages[index].id);
    }

    MRESULT nbButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        Notebook* nb = nbData(hwnd);
        // Takes the focus on any click, so that the arrow and page keys reach nbChar afterwards.
        WinSetFocus(HWND_DESKTOP, hwnd);
        RECTL rect = lookWindowRect(hwnd);
        Layout l = nbLayout(rect, *nb);
        POINTL p { x, y };
        if (WinPtInRect(NULLHANDLE, &l.previous, &p)) {
            nbStep(hwnd, *nb, -1);
            return MRFROMLONG(TRUE);
        }
        if (WinPtInRect(NULLHANDLE, &l.next, &p)) {
            nbStep(hwnd, *nb, 1);
            return MRFROMLONG(TRUE);
        }
        if (x >= l.tabsLeft) {
            // Follows the drawing in nbDraw. At height 300 with the default sizes, the first tab
            // takes y 280 to 299 and the second 258 to 277; a click in the gap between them turns
            // no page.
            LONG top = rect.yTop;
            for (const Page& page : nb->pages) {
                if (!(page.style & BKA_MAJOR))
                    continue;
                if (y < top && y >= top - nb->majorTab.cy) {
                    nbTurnTo(hwnd, *nb, page.id);
                    // Leaving the loop right after the turn matters: the owner may insert or
                    // delete pages while it handles the notifications, which would invalidate the
                    // iteration.
                    break;
                }
                top -= nb->majorTab.cy + NB_GAP;
            }
            return MRFROMLONG(TRUE);
        }
        if (y < l.minorTop && nbHasMinorTabs(*nb)) {
            auto [first, last] = nbSection(*nb);
            // With the default width, the first tab covers x 4 to 63 and the next 66 to 125. The
            // section is computed before the turn, so the loop must also end once a page has been
            // turned.
            LONG left = rect.xLeft + 4;
            for (LONG i = first; i < last; ++i) {
                if (!(nb->pages[i].style & BKA_MINOR))
                    continue;
                if (x >= left && x < left + nb->minorTab.cx) {
                    nbTurnTo(hwnd, *nb, nb->pages[i].id);
                    break;
                }
                left += nb->minorTab.cx + NB_GAP;
            }
        }
        return MRFROMLONG(TRUE);
    }

    MRESULT nbChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        USHORT flags = SHORT1FROMMP(mp1);
        // Acts on key presses only. The keys below count as used even at the first or last page;
        // everything else goes to navPassKey.
        if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP)) {
            switch (SHORT2FROMMP(mp2)) {
            case VK_RIGHT:
            case VK_DOWN:
            case VK_PAGEDOWN: nbStep(hwnd, *nbData(hwnd), 1); return MRFROMLONG(TRUE);
            case VK_LEFT:
            case VK_UP:
            case VK_PAGEUP: nbStep(hwnd, *nbData(hwnd), -1); return MRFROMLONG(TRUE);
            }
        }
        return navPassKey(hwnd, mp1, mp2);
    }

    MRESULT nbQueryPageWindow(HWND hwnd, ULONG id)
    {
        Page* page = nbPage(*nbData(hwnd), id);
        // An unknown id and a page without a window give the same NULLHANDLE.
        return MRFROMLONG(page ? page->window : NULLHANDLE);
    }

    MRESULT nbQueryPageStyle(HWND hwnd, ULONG id)
    {
        Page* page = nbPage(*nbData(hwnd), id);
        return MRFROMSHORT(page ? page->style : 0);
    }

    MRESULT nbTurnToPage(HWND hwnd, ULONG id)
    {
        Notebook* nb = nbData(hwnd);
        // nbTurnTo returns nothing, so the existence of the page is tested here for the reply.
        // Asking for the page already on top answers TRUE.
        if (nbIndexOf(*nb, id) < 0)
            return MRFROMLONG(FALSE);
        nbTurnTo(hwnd, *nb, id);
        return MRFROMLONG(TRUE);
    }

    MRESULT nbSize(HWND hwnd)
    {
        // The layout hangs on the window's size, so the top page's window is moved, and resized if
        // its style asks for it, with every size change.
        nbPlaceTopWindow(hwnd, *nbData(hwnd));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }

    MRESULT EXPENTRY NotebookWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Lets messages that arrive before WM_CREATE or after WM_DESTROY take the default path, as
        // there is no data for the handlers.
        if (msg != WM_CREATE && !nbData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_CREATE: return nbCreate(hwnd);
        case WM_DESTROY: return nbDestroy(hwnd);
        case WM_SIZE: return nbSize(hwnd);
        case WM_PAINT: return nbPaint(hwnd);
        case WM_BUTTON1DOWN:
        // The second press of a fast pair arrives as a double click. Handling it as a press lets
        // quick clicks on a page button turn one page each.
        case WM_BUTTON1DBLCLK: return nbButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_CHAR: return nbChar(hwnd, mp1, mp2);
        case BKM_INSERTPAGE: return nbInsertPage(hwnd, LONGFROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        case BKM_DELETEPAGE: return nbDeletePage(hwnd, LONGFROMMP(mp1), SHORT1FROMMP(mp2));
        case BKM_TURNTOPAGE: return nbTurnToPage(hwnd, LONGFROMMP(mp1));
        case BKM_QUERYPAGECOUNT: return MRFROMLONG(nbData(hwnd)->pages.size());
        case BKM_QUERYPAGEID: return nbQueryPageId(hwnd, LONGFROMMP(mp1), SHORT1FROMMP(mp2));
        case BKM_QUERYPAGEWINDOWHWND: return nbQueryPageWindow(hwnd, LONGFROMMP(mp1));
        case BKM_QUERYPAGESTYLE: return nbQueryPageStyle(hwnd, LONGFROMMP(mp1));
        case BKM_SETPAGEWINDOWHWND: return nbSetPageWindow(hwnd, LONGFROMMP(mp1), HWNDFROMMP(mp2));
        case BKM_SETTABTEXT:
            return nbSetText(hwnd, LONGFROMMP(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)), true);
        case BKM_SETSTATUSLINETEXT:
            return nbSetText(hwnd, LONGFROMMP(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)), false);
        case BKM_QUERYTABTEXT:
            return nbQueryText(hwnd, LONGFROMMP(mp1), static_cast<PBOOKTEXT>(PVOIDFROMMP(mp2)), true);
        case BKM_QUERYSTATUSLINETEXT:
            return nbQueryText(hwnd, LONGFROMMP(mp1), static_cast<PBOOKTEXT>(PVOIDFROMMP(mp2)), false);
        case BKM_SETDIMENSIONS:
            return nbSetDimensions(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), SHORT1FROMMP(mp2));
        case BKM_QUERYDIMENSIONS: return nbQueryDimensions(hwnd, SHORT1FROMMP(mp1));
        case BKM_SETNOTEBOOKCOLORS:
            return nbSetColors(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), SHORT1FROMMP(mp2));
        case BKM_CALCPAGERECT:
            return nbCalcPageRect(hwnd, static_cast<PRECTL>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2) != 0);
        case BKM_INVALIDATETABS: WinInvalidateRect(hwnd, nullptr, FALSE); return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerNotebook(HAB hab)
{
    // The extra window bytes hold the Notebook pointer that nbCreate stores at index 0.
    return WinRegisterClass(hab, WC_NOTEBOOK, NotebookWndProc, CS_SIZEREDRAW, sizeof(void*));
}

}
