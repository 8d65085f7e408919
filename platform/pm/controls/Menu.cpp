// Menu.cpp: WC_MENU, the action bar of a frame and the vertical menus it opens, and popup
// menus (WinPopupMenu). While a menu is in use its root (the action bar or the popup) holds the
// mouse capture and the focus and works the whole chain of open submenus; a choice posts
// WM_COMMAND to the root's owner, and WM_MENUEND tells it the menu went away. A column that
// opens is shown in a view window of its own on the desktop, made when it opens and destroyed
// when it closes, while the menu window keeps the items wherever its creator put it.
#include "ControlLook.h"
#include "Controls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace controls {

namespace {

    // Also the whole width of an unselectable entry in the bar, which gets no text.
    constexpr LONG MN_BAR_PADDING = 6;    // either side of an action bar item's text
    constexpr LONG MN_CHECK_WIDTH = 14;   // the check mark column of a vertical menu
    constexpr LONG MN_ARROW_WIDTH = 14;   // the submenu arrow column
    constexpr LONG MN_ACCEL_GAP = 16;     // between an item's text and its accelerator text
    // A constant, unlike other rows, whose height follows the font.
    constexpr LONG MN_SEPARATOR_HEIGHT = 6;
    // Edge left free around a column's entries. Opening a submenu also raises it by this much so
    // that its first row lines up with the item it belongs to.
    constexpr LONG MN_BORDER = 2;
    constexpr PCSZ MN_VIEW_CLASS = "#4.view";
    // Bounds both the search down through submenus and the walk up through parentMenu, so a ring
    // of menus cannot loop forever.
    constexpr int MN_MAX_DEPTH = 32;

    // One item of a menu. text holds the label and, after a tab, the accelerator text. rect is
    // filled in by mnLayout in coordinates of the window that displays the menu, so it is as old
    // as the last layout.
    struct Entry {
        MENUITEM item {};
        std::string text;
        RECTL rect {};
    };

    // State of one menu window, allocated in mnCreate, kept in window word 0 and freed in
    // mnDestroy. Each submenu has a Menu of its own; the open ones form a chain through openChild
    // downwards and parentMenu upwards.
    struct Menu {
        std::vector<Entry> entries;
        // Index into entries, -1 for none. Insertion and removal must shift it so that it stays on
        // the same item.
        LONG hilited = -1;
        // Item a conditional cascade chooses when its entry is picked without opening it; MID_NONE
        // means there is none and the entry opens the submenu instead.
        USHORT defaultId = static_cast<USHORT>(MID_NONE);
        bool popped = false;            // shown as a popup or open submenu: laid out vertically
        HWND openChild = NULLHANDLE;    // the submenu open from this menu
        // Set when the submenu is inserted and kept after it closes, so it does not show that the
        // menu is open; for that the parent's openChild must name it too.
        HWND parentMenu = NULLHANDLE;   // the menu this one is open from
        HWND view = NULLHANDLE;         // while open as a column: the desktop window showing it
        // Root only, while in use.
        bool active = false;
        // Receives WM_INITMENU, WM_MENUSELECT, WM_COMMAND and WM_MENUEND for the whole chain, not
        // just for the root.
        HWND commandOwner = NULLHANDLE;
        // Window that gets the focus back in mnEnd; NULLHANDLE leaves the focus where it is.
        HWND focusBefore = NULLHANDLE;
        // PU_ flags of the popup. Zero when a mouse press started the menu, PU_KEYBOARD when
        // MM_STARTMENUMODE did.
        ULONG popupFlags = 0;
    };

    // Null until mnCreate has stored the pointer and again after mnDestroy, which is why the
    // window procedures test it before dispatching.
    Menu* mnData(HWND hwnd) { return static_cast<Menu*>(WinQueryWindowPtr(hwnd, 0)); }

    // The window that shows the menu: its view while open as a column, else itself.
    HWND mnDisplay(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        return menu && menu->view ? menu->view : hwnd;
    }

    // popped outranks the style: a menu with MS_ACTIONBAR that is shown as a popup is laid out and
    // worked as a column.
    bool mnIsBar(HWND hwnd, const Menu& menu) { return (lookStyle(hwnd) & MS_ACTIONBAR) && !menu.popped; }

    // Disabled entries count as selectable: pointer and keys can hilite them, and mnChoose is what
    // refuses them.
    bool mnSelectable(const Entry& e)
    {
        return !(e.item.afStyle & (MIS_SEPARATOR | MIS_STATIC | MIS_BUTTONSEPARATOR));
    }

    // The style is looked up on the submenu's window, not on the item that opens it.
    bool mnConditional(const Entry& e)
    {
        return e.item.hwndSubMenu && (lookStyle(e.item.hwndSubMenu) & MS_CONDITIONALCASCADE);
    }

    // "Open\tCtrl+O" gives "Open"; without a tab find returns npos and the whole text is the
    // label. The view points into e.text and dies when that text changes.
    std::string_view mnLabel(const Entry& e)
    {
        std::string_view text(e.text);
        return text.substr(0, text.find('\t'));
    }

    // The part after the first tab, "Ctrl+O" in the example above, or empty without a tab.
    std::string_view mnAccelerator(const Entry& e)
    {
        size_t tab = e.text.find('\t');
        return tab == std::string::npos ? std::string_view() : std::string_view(e.text).substr(tab + 1);
    }

    // Lays the entries out: a row for the action bar, a column otherwise; returns the size a
    // column needs.
    SIZEL mnLayout(HWND hwnd, Menu& menu)
    {
        // Text is measured in the window that shows the menu. Before a view exists that is the
        // menu window itself, which lets mnShowAt learn the size it must give the view.
        HPS hps = WinGetPS(mnDisplay(hwnd));
        FontBox font = lookFontBox(hps);
        RECTL window = lookWindowRect(mnDisplay(hwnd));
        LONG itemHeight = font.height + 4;
        if (mnIsBar(hwnd, menu)) {
            LONG x = 0;
            for (Entry& e : menu.entries) {
                // A label 30 wide makes an item of 30 + 2 * 6 = 42. The mnemonic is parsed out
                // first so that the width is that of the text as drawn.
                LONG width = mnSelectable(e)
                    ? lookTextWidth(hps, lookParseMnemonic(mnLabel(e)).text) + 2 * MN_BAR_PADDING
                    : MN_BAR_PADDING;
                e.rect = { x, window.yBottom, x + width, window.yTop };
                x += width;
            }
            WinReleasePS(hps);
            return { x, window.yTop - window.yBottom };
        }
        // Labels and accelerators are measured apart because each forms its own aligned column;
        // the widest of each decides.
        LONG labelWidth = 0, accelWidth = 0, height = 0;
        for (Entry& e : menu.entries) {
            labelWidth = std::max(labelWidth, lookTextWidth(hps, lookParseMnemonic(mnLabel(e)).text));
            accelWidth = std::max(accelWidth, lookTextWidth(hps, mnAccelerator(e)));
            height += (e.item.afStyle & MIS_SEPARATOR) ? MN_SEPARATOR_HEIGHT : itemHeight;
        }
        WinReleasePS(hps);
        // Label 60 and accelerator 40 give 14 + 60 + 16 + 40 + 14 + 4 = 148. With no accelerator
        // in the menu, gap and column both drop out and leave 92.
        LONG width = MN_CHECK_WIDTH + labelWidth + (accelWidth ? MN_ACCEL_GAP + accelWidth : 0)
            + MN_ARROW_WIDTH + 2 * MN_BORDER;
        SIZEL size { width, height + 2 * MN_BORDER };
        // y grows upwards, so the column is filled from the top down. A menu window without
        // height, as template submenus have, takes the computed height instead. With a font height
        // of 16, two items and a separator need 20 + 20 + 6 + 4 = 50; rows start at 48 and end at
        // 2, the lower border.
        LONG top = (window.yTop > window.yBottom ? window.yTop : size.cy) - MN_BORDER;
        LONG right = std::max(window.xRight, size.cx) - MN_BORDER;
        for (Entry& e : menu.entries) {
            LONG h = (e.item.afStyle & MIS_SEPARATOR) ? MN_SEPARATOR_HEIGHT : itemHeight;
            e.rect = { MN_BORDER, top - h, right, top };
            top -= h;
        }
        return size;
    }

    // What mnDrawEntry needs to know of an entry, gathered by mnPaint. The string views point into
    // the Entry's text, so a look must not outlive it.
    struct EntryLook {
        std::string_view label;
        std::string_view accelerator;
        bool separator = false;
        bool hilited = false;
        bool disabled = false;
        bool checked = false;
        bool isDefault = false;
        bool submenu = false;
        bool conditional = false;
    };

    // Four vertical strokes, each one pixel further right and shorter at both ends, from cy -
    // 3..cy + 3 down to a single point at cy: a triangle pointing right, centred in the arrow
    // column.
    void mnDrawArrow(HPS hps, const RECTL& r, LONG color)
    {
        LONG cx = r.xRight - MN_ARROW_WIDTH / 2;
        LONG cy = (r.yBottom + r.yTop) / 2;
        for (LONG i = 0; i < 4; ++i)
            lookLine(hps, cx - 2 + i, cy - 3 + i, cx - 2 + i, cy + 3 - i, color);
    }

    // A short stroke down and a longer one up, drawn twice one pixel apart to make the mark
    // thicker.
    void mnDrawCheck(HPS hps, const RECTL& r, LONG color)
    {
        LONG x = r.xLeft + 3;
        LONG cy = (r.yBottom + r.yTop) / 2;
        for (LONG t = 0; t < 2; ++t) {
            lookLine(hps, x, cy + t, x + 2, cy - 2 + t, color);
            lookLine(hps, x + 2, cy - 2 + t, x + 7, cy + 3 + t, color);
        }
    }

    void mnDrawEntry(HPS hps, const RECTL& r, const EntryLook& look, bool bar, const FontBox& font)
    {
        if (look.separator) {
            LONG y = (r.yBottom + r.yTop) / 2;
            if (bar)
                return;
            // A dark line directly above a light one looks like a groove cut into the menu's face.
            lookLine(hps, r.xLeft + 2, y, r.xRight - 3, y, LOOK_DARK);
            lookLine(hps, r.xLeft + 2, y - 1, r.xRight - 3, y - 1, LOOK_LIGHT);
            return;
        }
        LONG back = look.hilited ? LOOK_HILITE : LOOK_FACE;
        // Disabled wins over hilited for the text, so a hilited disabled item has the hilite
        // background but still reads as disabled.
        LONG fore = look.disabled ? LOOK_DISABLEDTEXT : (look.hilited ? LOOK_HILITETEXT : LOOK_BLACK);
        lookFill(hps, r, back);
        // Centres the font's box in the row, then goes up by the descender to the baseline: a row
        // from 0 to 20 with font height 16 and descender 4 gives 0 + 2 + 4 = 6.
        LONG baseline = r.yBottom + (r.yTop - r.yBottom - font.height) / 2 + font.descender;
        Mnemonic label = lookParseMnemonic(look.label);
        if (bar) {
            lookDrawMnemonic(hps, label, r.xLeft + MN_BAR_PADDING, baseline, r, fore);
            return;
        }
        // Check mark and default mark share the left column, so a checked default item shows just
        // the check.
        if (look.checked)
            mnDrawCheck(hps, r, fore);
        else if (look.isDefault)
            lookFill(hps, { r.xLeft + 4, baseline + 1, r.xLeft + 8, baseline + 5 }, fore);
        lookDrawMnemonic(hps, label, r.xLeft + MN_CHECK_WIDTH, baseline, r, fore);
        if (!look.accelerator.empty()) {
            // Accelerators are flush right against the arrow column, whose width is kept free even
            // in rows without an arrow.
            LONG width = lookTextWidth(hps, look.accelerator);
            lookDrawMnemonic(hps, { std::string(look.accelerator), -1 }, r.xRight - MN_ARROW_WIDTH - width,
                baseline, r, fore);
        }
        if (look.submenu) {
            // The raised edge makes the arrow look like a button of its own. It covers the strip
            // that mnHitTest reports as onCascadeButton, so both must use MN_ARROW_WIDTH.
            if (look.conditional)
                lookDrawEdge(hps, { r.xRight - MN_ARROW_WIDTH, r.yBottom + 1, r.xRight - 1, r.yTop - 1 },
                    Edge::Raised);
            mnDrawArrow(hps, r, fore);
        }
    }

    // hwnd is the menu, also when its view got the WM_PAINT; items and state come from the menu,
    // while drawing goes to whichever window displays it.
    MRESULT mnPaint(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        HWND display = mnDisplay(hwnd);
        HPS hps = WinBeginPaint(display, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        RECTL window = lookWindowRect(display);
        lookFill(hps, window, LOOK_FACE);
        // Laying out again at each paint lets the code that changes items merely invalidate the
        // window: the rectangles catch up here, before drawing and before later hit tests use
        // them.
        mnLayout(hwnd, *menu);
        bool bar = mnIsBar(hwnd, *menu);
        FontBox font = lookFontBox(hps);
        for (size_t i = 0; i < menu->entries.size(); ++i) {
            const Entry& e = menu->entries[i];
            EntryLook look;
            look.label = mnLabel(e);
            look.accelerator = mnAccelerator(e);
            look.separator = !mnSelectable(e);
            look.hilited = static_cast<LONG>(i) == menu->hilited;
            look.disabled = (e.item.afAttribute & MIA_DISABLED) != 0;
            look.checked = (e.item.afAttribute & MIA_CHECKED) != 0;
            // The default is marked just in a menu that is itself a conditional cascade, as it is
            // there that choosing the parent entry uses it.
            look.isDefault = e.item.id == menu->defaultId && (lookStyle(hwnd) & MS_CONDITIONALCASCADE);
            look.submenu = e.item.hwndSubMenu != NULLHANDLE;
            look.conditional = mnConditional(e);
            mnDrawEntry(hps, e.rect, look, bar, font);
        }
        // Borders are drawn after the entries so that item backgrounds cannot paint over them.
        if (bar)
            lookLine(hps, window.xLeft, window.yBottom, window.xRight - 1, window.yBottom, LOOK_DARK);
        else
            lookDrawEdge2(hps, window, Edge::Raised);
        WinEndPaint(hps);
        return 0;
    }

    // ---- Items ---------------------------------------------------------------------------

    LONG mnIndexOf(const Menu& menu, USHORT id)
    {
        // The first match wins when ids repeat. Separators are passed over, so one that shares an
        // id with a real item does not hide it.
        for (size_t i = 0; i < menu.entries.size(); ++i)
            if (menu.entries[i].item.id == id && !(menu.entries[i].item.afStyle & MIS_SEPARATOR))
                return static_cast<LONG>(i);
        return -1;
    }

    // The menu holding item id: this one, or with searching one of its submenus, depth first.
    // Menus nest at most MN_MAX_DEPTH deep, so a submenu that holds its own parent ends the search.
    HWND mnFindOwnerOf(HWND hwnd, USHORT id, bool searchSubmenus, int depth = 0)
    {
        Menu* menu = mnData(hwnd);
        if (!menu || depth > MN_MAX_DEPTH)
            return NULLHANDLE;
        // A menu's own items come before those of its submenus. Among submenus the first branch
        // that has the id wins, even if a later branch holds it at a shallower level.
        if (mnIndexOf(*menu, id) >= 0)
            return hwnd;
        if (!searchSubmenus)
            return NULLHANDLE;
        for (const Entry& e : menu->entries)
            if (e.item.hwndSubMenu)
                if (HWND found = mnFindOwnerOf(e.item.hwndSubMenu, id, true, depth + 1))
                    return found;
        return NULLHANDLE;
    }

    // Whether candidate is hwnd or one of the menus hwnd is a submenu of.
    bool mnIsSelfOrAbove(HWND hwnd, HWND candidate)
    {
        // parentMenu is set at insertion, so this works on closed menus too. mnInsertItem uses it
        // to refuse a submenu that would contain itself.
        for (int depth = 0; hwnd && depth <= MN_MAX_DEPTH; ++depth) {
            if (hwnd == candidate)
                return true;
            Menu* menu = mnData(hwnd);
            hwnd = menu ? menu->parentMenu : NULLHANDLE;
        }
        return false;
    }

    // The pointer leads into the holder's entries vector and is invalid after an insertion or
    // removal there. holder is written only on success and names the menu to repaint, which may be
    // a submenu of hwnd.
    Entry* mnFind(HWND hwnd, USHORT id, bool searchSubmenus, HWND* holder = nullptr)
    {
        HWND in = mnFindOwnerOf(hwnd, id, searchSubmenus);
        if (!in)
            return nullptr;
        if (holder)
            *holder = in;
        Menu* menu = mnData(in);
        return &menu->entries[mnIndexOf(*menu, id)];
    }

    // Asks for a repaint of the window that shows the menu; the layout follows when that paint
    // comes.
    void mnChanged(HWND hwnd) { WinInvalidateRect(mnDisplay(hwnd), nullptr, FALSE); }

    MRESULT mnInsertItem(HWND hwnd, const MENUITEM* item, PCSZ text)
    {
        Menu* menu = mnData(hwnd);
        // A menu inserted below itself or one of its own submenus would make a ring in the chain
        // that searches and mnRoot walk.
        if (!item || (item->hwndSubMenu && mnIsSelfOrAbove(hwnd, item->hwndSubMenu)))
            return MRFROMSHORT(MIT_ERROR);
        Entry e;
        e.item = *item;
        if ((item->afStyle & MIS_TEXT) && text)
            e.text = text;
        LONG count = static_cast<LONG>(menu->entries.size());
        // Negative positions, MIT_END among them, and positions past the end append. With 3
        // entries, 5 becomes 3 while 1 stays 1 and pushes the later ones back.
        LONG at = (item->iPosition < 0 || item->iPosition > count) ? count : item->iPosition;
        e.item.iPosition = static_cast<SHORT>(at);
        if (Menu* sub = e.item.hwndSubMenu ? mnData(e.item.hwndSubMenu) : nullptr)
            sub->parentMenu = hwnd;
        menu->entries.insert(menu->entries.begin() + at, std::move(e));
        // Keeps the hilite on the same item: with item 2 hilited, an insertion at 1 moves it to 3.
        // The value -1 is below any position and stays.
        if (menu->hilited >= at)
            ++menu->hilited;
        mnChanged(hwnd);
        return MRFROMSHORT(at);
    }

    // Returns the number of items left in the menu that held the item, or 0 if the id was not
    // found. The submenu handle is read before the entry is erased, as it is gone afterwards.
    MRESULT mnRemoveItem(HWND hwnd, USHORT id, bool searchSubmenus, bool destroySubmenu)
    {
        HWND holder = NULLHANDLE;
        if (!mnFind(hwnd, id, searchSubmenus, &holder))
            return MRFROMSHORT(0);
        Menu* menu = mnData(holder);
        LONG index = mnIndexOf(*menu, id);
        HWND submenu = menu->entries[index].item.hwndSubMenu;
        // mnDeepest and mnHitTest follow openChild, so it must not go on naming a submenu that has
        // left this menu.
        if (submenu == menu->openChild)
            menu->openChild = NULLHANDLE;
        menu->entries.erase(menu->entries.begin() + index);
        // The removed item takes its hilite along; a hilite behind it moves up by one, so 3
        // becomes 2 after removing item 1.
        if (menu->hilited == index)
            menu->hilited = -1;
        else if (menu->hilited > index)
            --menu->hilited;
        if (submenu && destroySubmenu)
            WinDestroyWindow(submenu);
        mnChanged(holder);
        return MRFROMSHORT(menu->entries.size());
    }

    MRESULT mnQueryItem(HWND hwnd, USHORT id, bool searchSubmenus, PMENUITEM out)
    {
        Entry* e = mnFind(hwnd, id, searchSubmenus);
        if (!e || !out)
            return MRFROMLONG(FALSE);
        *out = e->item;
        return MRFROMLONG(TRUE);
    }

    // The item to change is found by item->id, so this cannot give an item a new id. Text is kept
    // apart from MENUITEM and stays as it was.
    MRESULT mnSetItem(HWND hwnd, bool searchSubmenus, const MENUITEM* item)
    {
        HWND holder = NULLHANDLE;
        Entry* e = item ? mnFind(hwnd, item->id, searchSubmenus, &holder) : nullptr;
        if (!e)
            return MRFROMLONG(FALSE);
        // Replacing an item does not move it, so the position the caller passed is overwritten
        // with the stored one.
        SHORT position = e->item.iPosition;
        e->item = *item;
        e->item.iPosition = position;
        mnChanged(holder);
        return MRFROMLONG(TRUE);
    }

    // Returns 0 both for an unknown id and for an item with none of the asked bits set.
    MRESULT mnQueryItemAttr(HWND hwnd, USHORT id, bool searchSubmenus, USHORT mask)
    {
        Entry* e = mnFind(hwnd, id, searchSubmenus);
        return MRFROMSHORT(e ? (e->item.afAttribute & mask) : 0);
    }

    MRESULT mnSetItemAttr(HWND hwnd, USHORT id, bool searchSubmenus, USHORT mask, USHORT values)
    {
        HWND holder = NULLHANDLE;
        Entry* e = mnFind(hwnd, id, searchSubmenus, &holder);
        if (!e)
            return MRFROMLONG(FALSE);
        // Bits outside mask survive and bits of values outside mask are ignored: 0x0005 with mask
        // 0x0003 and values 0x0002 becomes 0x0004 | 0x0002 = 0x0006.
        e->item.afAttribute = static_cast<USHORT>((e->item.afAttribute & ~mask) | (values & mask));
        mnChanged(holder);
        return MRFROMLONG(TRUE);
    }

    MRESULT mnQueryItemText(HWND hwnd, USHORT id, USHORT size, PCH buffer)
    {
        Entry* e = mnFind(hwnd, id, false);
        // Size 0 must be turned away here, since size - 1u would wrap to a huge length and there
        // is no room for the terminator.
        if (!e || !buffer || size == 0)
            return MRFROMSHORT(0);
        // Cuts the text to fit: "Open\tCtrl+O" into 5 bytes gives "Open" and the terminator, and 4
        // is returned. The tab and accelerator are part of the text.
        size_t length = std::min<size_t>(e->text.size(), size - 1u);
        std::memcpy(buffer, e->text.data(), length);
        buffer[length] = '\0';
        return MRFROMSHORT(length);
    }

    // The terminator is not counted, so a buffer for mnQueryItemText needs one byte more.
    MRESULT mnQueryItemTextLength(HWND hwnd, USHORT id)
    {
        Entry* e = mnFind(hwnd, id, false);
        return MRFROMSHORT(e ? e->text.size() : 0);
    }

    // An unknown id answers FALSE just like a disabled item.
    MRESULT mnIsItemValid(HWND hwnd, USHORT id, bool searchSubmenus)
    {
        Entry* e = mnFind(hwnd, id, searchSubmenus);
        return MRFROMLONG(e && !(e->item.afAttribute & MIA_DISABLED));
    }

    MRESULT mnSetItemText(HWND hwnd, USHORT id, PCSZ text)
    {
        HWND holder = NULLHANDLE;
        Entry* e = mnFind(hwnd, id, false, &holder);
        if (!e)
            return MRFROMLONG(FALSE);
        // A null text empties the item, as a std::string must not be assigned a null pointer.
        e->text = text ? text : "";
        mnChanged(holder);
        return MRFROMLONG(TRUE);
    }

    MRESULT mnQueryItemRect(HWND hwnd, USHORT id, bool searchSubmenus, PRECTL out)
    {
        HWND holder = NULLHANDLE;
        Entry* e = mnFind(hwnd, id, searchSubmenus, &holder);
        if (!e || !out)
            return MRFROMLONG(FALSE);
        // Changes since the last paint may have left the rectangles stale, so they are worked out
        // again first. e stays valid because mnLayout rewrites rectangles without adding or
        // removing entries. The result is in coordinates of the holder's display window.
        mnLayout(holder, *mnData(holder));
        *out = e->rect;
        return MRFROMLONG(TRUE);
    }

    // Builds the items (and their submenus) of a menu template given as control data.
    void mnLoadTemplate(HWND hwnd, const MenuItemTemplate* items, ULONG count)
    {
        for (ULONG i = 0; i < count; ++i) {
            const MenuItemTemplate& t = items[i];
            MENUITEM item {};
            item.iPosition = MIT_END;
            item.afStyle = t.style;
            item.afAttribute = t.attribute;
            item.id = t.id;
            if (t.submenu && t.submenuCount > 0) {
                // WinCreateWindow sends WM_CREATE before it returns, and mnCreate loads this
                // nested template during that call, so a local is enough. This is how deeper
                // levels are built, one recursion for each.
                MenuTemplate sub { t.id, t.submenu, t.submenuCount };
                item.afStyle |= MIS_SUBMENU;
                item.hwndSubMenu = WinCreateWindow(
                    hwnd, WC_MENU, t.text, 0, 0, 0, 0, 0, hwnd, HWND_TOP, t.id, &sub, nullptr);
            }
            // mnInsertItem takes the text over only for MIS_TEXT items, so the style is added
            // wherever the template has text, separators excepted.
            if (t.text && !(item.afStyle & MIS_SEPARATOR))
                item.afStyle |= MIS_TEXT;
            mnInsertItem(hwnd, &item, t.text);
        }
    }

    MRESULT mnCreate(HWND hwnd, MPARAM controlData)
    {
        auto* menu = new (std::nothrow) Menu;
        // TRUE as the answer to WM_CREATE makes the creation of the window fail.
        if (!menu)
            return MRFROMLONG(TRUE);
        // The pointer has to be stored before the template is loaded, because mnInsertItem gets
        // the menu through mnData.
        WinSetWindowPtr(hwnd, 0, menu);
        // Without control data the menu starts empty and is filled through MM_INSERTITEM.
        if (const auto* t = static_cast<const MenuTemplate*>(PVOIDFROMMP(controlData)))
            mnLoadTemplate(hwnd, t->items, t->itemCount);
        return 0;
    }

    // ---- Opening, closing and choosing ---------------------------------------------------

    HWND mnRoot(HWND hwnd)
    {
        for (;;) {
            Menu* menu = mnData(hwnd);
            // A closed submenu still knows its parent, so the climb goes on only while this menu
            // is shown and, as tested below, the parent names it as its open child. A menu that is
            // not open is thus its own root.
            if (!menu || !menu->parentMenu || !menu->popped)
                return hwnd;
            HWND parent = menu->parentMenu;
            Menu* above = mnData(parent);
            if (!above || above->openChild != hwnd)
                return hwnd;
            hwnd = parent;
        }
    }

    HWND mnDeepest(HWND root)
    {
        HWND hwnd = root;
        // Finds the last open submenu, the one mnChar works on; with nothing open that is the root
        // itself.
        while (Menu* menu = mnData(hwnd)) {
            if (!menu->openChild)
                break;
            hwnd = menu->openChild;
        }
        return hwnd;
    }

    void mnSetHilite(HWND hwnd, LONG index)
    {
        Menu* menu = mnData(hwnd);
        // Pointer moves inside one item end here, so the owner is not sent WM_MENUSELECT for each
        // of them.
        if (menu->hilited == index)
            return;
        menu->hilited = index;
        mnChanged(hwnd);
        // Clearing the hilite is not reported. The message goes to the owner held by the root,
        // since commandOwner is not filled in for submenus.
        if (index >= 0) {
            HWND root = mnRoot(hwnd);
            Menu* rootMenu = mnData(root);
            WinSendMsg(rootMenu->commandOwner, WM_MENUSELECT,
                MPFROM2SHORT(menu->entries[index].item.id, FALSE), MPFROMHWND(hwnd));
        }
    }

    // Shows hwnd, a closed menu, as a column whose top-left corner is at (x, top) of the desktop,
    // kept on the screen, in a view window that carries the menu's font.
    void mnShowAt(HWND hwnd, LONG x, LONG top)
    {
        Menu* menu = mnData(hwnd);
        // Must precede the layout: mnIsBar looks at popped, and a menu with the action bar style
        // would be measured as a row otherwise.
        menu->popped = true;
        menu->hilited = -1;
        SIZEL size = mnLayout(hwnd, *menu);
        LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow, when the column is larger than the screen. On a screen 1024 wide, a column of 148
        // asked for at 1000 goes to 876.
        x = std::clamp<LONG>(x, 0, std::max<LONG>(0, screenWidth - size.cx));
        // Windows are placed by their bottom edge, so the height is taken off top: top 30 with
        // height 50 gives -20, which is raised to 0.
        LONG y = std::clamp<LONG>(top - size.cy, 0, std::max<LONG>(0, screenHeight - size.cy));
        menu->view = WinCreateWindow(HWND_DESKTOP, MN_VIEW_CLASS, "", 0, x, y, size.cx, size.cy, hwnd,
            HWND_TOP, lookId(hwnd), nullptr, nullptr);
        if (!menu->view) {
            menu->popped = false;
            return;
        }
        // Links the view to its menu. Until this word and menu->view are both set, MenuViewWndProc
        // leaves messages to the default procedure.
        WinSetWindowULong(menu->view, 0, hwnd);
        char font[FACESIZE + 8] {};
        ULONG found = 0;
        ULONG length = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, &found, sizeof font - 1, font, 0);
        if (length > 0)
            WinSetPresParam(menu->view, PP_FONTNAMESIZE, length, font);
        // Second layout, now against the view with its real size and font, so that the rectangles
        // are right for hit tests and for opening submenus even before the first paint. Showing
        // the view comes last.
        mnLayout(hwnd, *menu);
        WinShowWindow(menu->view, TRUE);
    }

    void mnHide(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        if (!menu || !menu->popped)
            return;
        // Deeper columns go first. A menu that is not popped returned above, so repeated calls do
        // nothing.
        if (menu->openChild) {
            mnHide(menu->openChild);
            menu->openChild = NULLHANDLE;
        }
        menu->popped = false;
        menu->hilited = -1;
        HWND view = menu->view;
        // Cleared before the view is destroyed, so that messages the view gets on its way out no
        // longer reach the menu.
        menu->view = NULLHANDLE;
        if (view)
            WinDestroyWindow(view);
    }

    // Use this rather than mnHide to close a submenu from its parent: mnHide does not reset the
    // parent's openChild.
    void mnCloseChild(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        if (!menu->openChild)
            return;
        mnHide(menu->openChild);
        menu->openChild = NULLHANDLE;
        mnChanged(hwnd);
    }

    MRESULT mnDestroy(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        // Comes before mnHide, which clears the view: mnDisplay would then name the menu window
        // and the capture held by the view would not be recognised.
        if (menu->active && WinQueryCapture(HWND_DESKTOP) == mnDisplay(hwnd))
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        // Views of this menu and of the submenus open from it go with it.
        mnCloseChild(hwnd);
        mnHide(hwnd);
        delete menu;
        // With the word cleared, messages that still arrive go to the default procedure instead of
        // the freed Menu.
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    }

    // Opens the submenu of entry index: below an action bar item, beside a column's item.
    void mnOpenChild(HWND hwnd, LONG index, bool hiliteFirst)
    {
        Menu* menu = mnData(hwnd);
        HWND submenu = menu->entries[index].item.hwndSubMenu;
        // An already open submenu is left alone; without this test each pointer move over its
        // entry would close it and build it again.
        if (!submenu || menu->openChild == submenu)
            return;
        // A menu has at most one open submenu, so a sibling's is closed first.
        mnCloseChild(hwnd);
        const RECTL& r = menu->entries[index].rect;
        // Beside a column the submenu overlaps it by 2 pixels and starts MN_BORDER higher. For an
        // item whose top is 48 the submenu's top is 50, and its first row, 2 below, lines up at
        // 48. The corner is computed before WM_INITMENU because r refers into entries, which the
        // owner may change while handling it.
        POINTL corner = mnIsBar(hwnd, *menu) ? POINTL { r.xLeft, r.yBottom }
                                             : POINTL { r.xRight - 2, r.yTop + MN_BORDER };
        WinMapWindowPoints(mnDisplay(hwnd), HWND_DESKTOP, &corner, 1);
        HWND root = mnRoot(hwnd);
        // Sent, not posted, and before the submenu is measured, so that items the owner adds,
        // checks or disables now are already in the layout.
        WinSendMsg(mnData(root)->commandOwner, WM_INITMENU, MPFROMSHORT(menu->entries[index].item.id),
            MPFROMHWND(submenu));
        Menu* sub = mnData(submenu);
        if (!sub)
            return;
        // Set again at each opening because popupMenuShow clears it when the same menu is shown by
        // itself.
        sub->parentMenu = hwnd;
        mnShowAt(submenu, corner.x, corner.y);
        // Must come before the hilite below: mnRoot climbs from the submenu only if its parent
        // names it as open, and WM_MENUSELECT needs the root's owner.
        menu->openChild = submenu;
        if (hiliteFirst)
            for (size_t i = 0; i < sub->entries.size(); ++i)
                if (mnSelectable(sub->entries[i])) {
                    mnSetHilite(submenu, static_cast<LONG>(i));
                    break;
                }
    }

    void mnStart(HWND root, HWND commandOwner, ULONG popupFlags)
    {
        Menu* menu = mnData(root);
        // A menu already in use keeps its owner, flags and saved focus; saving the focus again
        // would record the menu's own window.
        if (menu->active)
            return;
        menu->active = true;
        menu->commandOwner = commandOwner;
        menu->popupFlags = popupFlags;
        menu->focusBefore = WinQueryFocus(HWND_DESKTOP);
        // Capture and focus go to the display window, so for a popup mnShowAt must have made the
        // view before.
        WinSetCapture(HWND_DESKTOP, mnDisplay(root));
        WinSetFocus(HWND_DESKTOP, mnDisplay(root));
    }

    // Leaves menu mode: closes every open menu, gives back capture and focus, tells the owner.
    void mnEnd(HWND root)
    {
        Menu* menu = mnData(root);
        if (!menu || !menu->active)
            return;
        // Cleared first, because the focus change further down comes back through mnFocusChange,
        // which would otherwise end the menu a second time.
        menu->active = false;
        mnCloseChild(root);
        mnSetHilite(root, -1);
        HWND owner = menu->commandOwner;
        HWND focus = menu->focusBefore;
        // Has to precede mnHide, after which mnDisplay no longer names the view that holds the
        // capture.
        if (WinQueryCapture(HWND_DESKTOP) == mnDisplay(root))
            WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        mnHide(root);
        // The window that had the focus may have been destroyed while the menu was open.
        if (focus && WinIsWindow(NULLHANDLE, focus))
            WinSetFocus(HWND_DESKTOP, focus);
        // Sent last, when the menu is fully closed, and the menu's data is not touched afterwards,
        // so the owner may show the menu again from its handler.
        WinSendMsg(owner, WM_MENUEND, MPFROMSHORT(lookId(root)), MPFROMHWND(root));
    }

    // Chooses entry index of menu hwnd: disabled and separator entries do nothing, a submenu
    // opens (a conditional cascade chooses its default), anything else ends the menu and posts
    // WM_COMMAND.
    void mnChoose(HWND hwnd, LONG index, bool byPointer)
    {
        Menu* menu = mnData(hwnd);
        // Enter with nothing hilited arrives here with index -1 and has no effect.
        if (index < 0 || index >= static_cast<LONG>(menu->entries.size()))
            return;
        const Entry& e = menu->entries[index];
        if (!mnSelectable(e) || (e.item.afAttribute & MIA_DISABLED))
            return;
        USHORT id = e.item.id;
        if (e.item.hwndSubMenu) {
            Menu* sub = mnData(e.item.hwndSubMenu);
            // A conditional cascade without a default, like an ordinary submenu, is opened. Its
            // first item is hilited only when the keyboard asked for it.
            if (!mnConditional(e) || !sub || sub->defaultId == static_cast<USHORT>(MID_NONE)) {
                mnOpenChild(hwnd, index, !byPointer);
                return;
            }
            id = sub->defaultId;
        }
        HWND root = mnRoot(hwnd);
        HWND owner = mnData(root)->commandOwner;
        // MIA_NODISMISS items send their command while the menu stays up. Owner, id and this flag
        // are all read before mnEnd, whose messages let the owner change the menu.
        bool stays = (e.item.afAttribute & MIA_NODISMISS) != 0;
        if (!stays)
            mnEnd(root);
        // Posted, so it is handled after the WM_MENUEND that mnEnd sent directly. The second
        // parameter tells a pointer choice from a keyboard one.
        WinPostMsg(owner, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, byPointer));
    }

    // ---- Mouse: the root gets every mouse message while the menu is in use -------------

    struct Hit {
        HWND menu = NULLHANDLE;
        LONG index = -1;
        bool onCascadeButton = false;
    };

    // The open menu and entry under a point of the root's display, deepest menu first.
    Hit mnHitTest(HWND root, POINTL point)
    {
        // Desktop coordinates serve as the common ground, since each column has its own window and
        // origin.
        WinMapWindowPoints(mnDisplay(root), HWND_DESKTOP, &point, 1);
        std::vector<HWND> chain;
        for (HWND m = root; m; m = mnData(m) ? mnData(m)->openChild : NULLHANDLE)
            chain.push_back(m);
        // Deepest first, because a submenu lies over the edge of the menu it opened from and must
        // win where they overlap.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            POINTL p = point;
            WinMapWindowPoints(HWND_DESKTOP, mnDisplay(*it), &p, 1);
            RECTL window = lookWindowRect(mnDisplay(*it));
            if (!WinPtInRect(NULLHANDLE, &window, &p))
                continue;
            Hit hit { *it, -1, false };
            Menu* menu = mnData(*it);
            for (size_t i = 0; i < menu->entries.size(); ++i)
                if (WinPtInRect(NULLHANDLE, &menu->entries[i].rect, &p)) {
                    hit.index = static_cast<LONG>(i);
                    // The last 14 pixels of a conditional entry are its button: for a right edge
                    // of 146, x from 132 on.
                    hit.onCascadeButton = mnConditional(menu->entries[i])
                        && p.x >= menu->entries[i].rect.xRight - MN_ARROW_WIDTH;
                }
            return hit;
        }
        return {};
    }

    void mnPointerOver(HWND root, const Hit& hit)
    {
        if (!hit.menu)
            return;
        Menu* menu = mnData(hit.menu);
        // Over a separator or border the hilite and any open submenu stay as they are.
        if (hit.index < 0 || !mnSelectable(menu->entries[hit.index]))
            return;
        mnSetHilite(hit.menu, hit.index);
        bool bar = mnIsBar(hit.menu, *menu);
        const Entry& e = menu->entries[hit.index];
        // In the bar, moving the pointer switches submenus only once one is open; before that it
        // just moves the hilite, and a press is needed to open.
        if (bar) {
            if (mnData(root)->active && menu->openChild && e.item.hwndSubMenu != menu->openChild)
                mnOpenChild(hit.menu, hit.index, false);
            return;
        }
        // In a column, resting on an entry is enough to open its submenu. Conditional cascades
        // wait for their button, and disabled entries do not open.
        if (e.item.hwndSubMenu && !mnConditional(e) && !(e.item.afAttribute & MIA_DISABLED))
            mnOpenChild(hit.menu, hit.index, false);
        else if (menu->openChild && e.item.hwndSubMenu != menu->openChild)
            mnCloseChild(hit.menu);
    }

    MRESULT mnButtonDown(HWND hwnd, SHORT x, SHORT y)
    {
        HWND root = mnRoot(hwnd);
        Menu* rootMenu = mnData(root);
        POINTL p { x, y };
        // Points arrive relative to the window that got the message, while mnHitTest expects them
        // relative to the root's display.
        if (hwnd != root)
            WinMapWindowPoints(mnDisplay(hwnd), mnDisplay(root), &p, 1);
        Hit hit = mnHitTest(root, p);
        // A press outside the open menus leaves menu mode.
        if (!hit.menu) {
            mnEnd(root);
            return MRFROMLONG(TRUE);
        }
        // First press on an idle action bar. Popups were already started by popupMenuShow, with
        // the owner given there.
        if (!rootMenu->active)
            mnStart(root, WinQueryWindow(root, QW_OWNER), 0);
        Menu* menu = mnData(hit.menu);
        if (hit.index < 0)
            return MRFROMLONG(TRUE);
        const Entry& e = menu->entries[hit.index];
        mnSetHilite(hit.menu, hit.index);
        // Plain items are only hilited by the press; the choice is made by the release in
        // mnButtonUp. That lets the user press, drag to an item and let go.
        if (!e.item.hwndSubMenu || (e.item.afAttribute & MIA_DISABLED))
            return MRFROMLONG(TRUE);
        // A press beside the button opens nothing, because the release there chooses the default
        // item.
        if (mnConditional(e) && !hit.onCascadeButton)
            return MRFROMLONG(TRUE);
        // Pressing a bar item whose submenu is showing closes the menu, so a second click undoes
        // the first.
        if (menu->openChild == e.item.hwndSubMenu && mnIsBar(hit.menu, *menu))
            mnEnd(root);
        else
            mnOpenChild(hit.menu, hit.index, false);
        return MRFROMLONG(TRUE);
    }

    MRESULT mnMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        Menu* menu = mnData(hwnd);
        // An action bar that is not in use does not follow the pointer.
        if (!menu->active && !menu->popped)
            return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
        HWND root = mnRoot(hwnd);
        POINTL p { x, y };
        if (hwnd != root)
            WinMapWindowPoints(mnDisplay(hwnd), mnDisplay(root), &p, 1);
        mnPointerOver(root, mnHitTest(root, p));
        return MRFROMLONG(TRUE);
    }

    // Which buttons may choose from a popup: those its PU_MOUSEBUTTON* flags name, any when it
    // names none. Menus in an action bar take any button.
    bool mnButtonChooses(const Menu& root, int button)
    {
        ULONG named = root.popupFlags & (PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_MOUSEBUTTON3);
        // With PU_MOUSEBUTTON1 alone, a release of button 2 is ignored; with none of the three
        // flags, each button chooses.
        if (!named)
            return true;
        ULONG wanted = button == 1 ? PU_MOUSEBUTTON1 : button == 2 ? PU_MOUSEBUTTON2 : PU_MOUSEBUTTON3;
        return (named & wanted) != 0;
    }

    MRESULT mnButtonUp(HWND hwnd, SHORT x, SHORT y, int button)
    {
        HWND root = mnRoot(hwnd);
        if (!mnData(root)->active || !mnButtonChooses(*mnData(root), button))
            return MRFROMLONG(TRUE);
        POINTL p { x, y };
        if (hwnd != root)
            WinMapWindowPoints(mnDisplay(hwnd), mnDisplay(root), &p, 1);
        Hit hit = mnHitTest(root, p);
        // Unlike a press, a release outside the menus or between entries leaves them open.
        if (!hit.menu || hit.index < 0)
            return MRFROMLONG(TRUE);
        const Entry& e = mnData(hit.menu)->entries[hit.index];
        // The press has already dealt with these entries, so the release must not choose them as
        // well.
        if (e.item.hwndSubMenu && (!mnConditional(e) || hit.onCascadeButton))
            return MRFROMLONG(TRUE);
        mnChoose(hit.menu, hit.index, true);
        return MRFROMLONG(TRUE);
    }

    // ---- Keyboard ------------------------------------------------------------------------

    LONG mnNextSelectable(const Menu& menu, LONG from, int step)
    {
        LONG count = static_cast<LONG>(menu.entries.size());
        for (LONG n = 1; n <= count; ++n) {
            // Wraps around at both ends: with 4 entries, going down from 3 gives (3 + 1 + 4) % 4 =
            // 0. With no hilite, down starts at -1 and reaches 0, up starts at 0 and reaches 3.
            // The last step, n == count, comes back to the starting entry, so a lone selectable
            // item finds itself. An empty menu skips the loop and thus the division by zero.
            LONG i = ((from < 0 ? (step > 0 ? -1 : 0) : from) + step * n % count + count) % count;
            if (mnSelectable(menu.entries[i]))
                return i;
        }
        return -1;
    }

    // In the action bar: moves to the neighbour item, keeping a submenu open if one was.
    void mnBarStep(HWND bar, int step)
    {
        Menu* menu = mnData(bar);
        // Must be read before mnCloseChild, which resets openChild.
        bool wasOpen = menu->openChild != NULLHANDLE;
        LONG next = mnNextSelectable(*menu, menu->hilited, step);
        if (next < 0)
            return;
        mnCloseChild(bar);
        mnSetHilite(bar, next);
        if (wasOpen && menu->entries[next].item.hwndSubMenu)
            mnOpenChild(bar, next, true);
    }

    bool mnMnemonic(HWND deepest, UCHAR key)
    {
        Menu* menu = mnData(deepest);
        for (size_t i = 0; i < menu->entries.size(); ++i) {
            const Entry& e = menu->entries[i];
            // The first entry with a matching mnemonic is taken. A disabled one is hilited and
            // counts as a match, although mnChoose then does nothing.
            if (mnSelectable(e) && lookMatchesMnemonic(mnLabel(e), key)) {
                mnSetHilite(deepest, static_cast<LONG>(i));
                mnChoose(deepest, static_cast<LONG>(i), false);
                return true;
            }
        }
        return false;
    }

    MRESULT mnChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        HWND root = mnRoot(hwnd);
        Menu* rootMenu = mnData(root);
        USHORT flags = SHORT1FROMMP(mp1);
        if (!rootMenu->active || (flags & KC_KEYUP))
            return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
        // The root has the focus and gets the keys, but they act on the last open submenu.
        HWND deepest = mnDeepest(root);
        Menu* menu = mnData(deepest);
        bool bar = mnIsBar(deepest, *menu);
        bool rootIsBar = mnIsBar(root, *rootMenu);
        // A popup shown without PU_KEYBOARD takes no keys but Esc.
        bool escape = (flags & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC;
        // Other keys are reported as handled but ignored, so they do not reach the default
        // procedure while the popup is up.
        if (!rootIsBar && !(rootMenu->popupFlags & PU_KEYBOARD) && !escape)
            return MRFROMLONG(TRUE);
        if (flags & KC_VIRTUALKEY) {
            switch (SHORT2FROMMP(mp2)) {
            case VK_UP:
            case VK_DOWN: {
                int step = SHORT2FROMMP(mp2) == VK_DOWN ? 1 : -1;
                // bar is true only when the deepest menu is the bar itself, so nothing is open
                // yet; Up and Down alike open the hilited item's submenu.
                if (bar) {
                    if (menu->hilited >= 0)
                        mnOpenChild(deepest, menu->hilited, true);
                } else {
                    mnSetHilite(deepest, mnNextSelectable(*menu, menu->hilited, step));
                }
                return MRFROMLONG(TRUE);
            }
            case VK_RIGHT:
                // Opens a submenu if the hilited entry has one; otherwise, under an action bar,
                // goes on to the next bar item from however deep the chain is.
                if (!bar && menu->hilited >= 0 && menu->entries[menu->hilited].item.hwndSubMenu)
                    mnOpenChild(deepest, menu->hilited, true);
                else if (rootIsBar)
                    mnBarStep(root, 1);
                return MRFROMLONG(TRUE);
            case VK_LEFT:
                // From a second or deeper submenu, Left goes back one column. From the first one
                // below a bar it moves to the previous bar item.
                if (!bar && menu->parentMenu && menu->parentMenu != root)
                    mnCloseChild(menu->parentMenu);
                else if (rootIsBar)
                    mnBarStep(root, -1);
                return MRFROMLONG(TRUE);
            case VK_NEWLINE:
            case VK_ENTER: mnChoose(deepest, menu->hilited, false); return MRFROMLONG(TRUE);
            case VK_ESC:
                // Esc goes back one level at a time and ends the menu only at the root; F10 below
                // ends it from any depth.
                if (deepest == root)
                    mnEnd(root);
                else
                    mnCloseChild(menu->parentMenu);
                return MRFROMLONG(TRUE);
            case VK_F10: mnEnd(root); return MRFROMLONG(TRUE);
            }
        }
        if ((flags & KC_CHAR) && mnMnemonic(deepest, static_cast<UCHAR>(SHORT1FROMMP(mp2))))
            return MRFROMLONG(TRUE);
        // Unmatched keys count as handled too, so typing does not get past the menu while it is in
        // use.
        return MRFROMLONG(TRUE);
    }

    // Only answers whether an entry has this mnemonic, without hiliting or choosing it.
    MRESULT mnMatchMnemonic(HWND hwnd, UCHAR key)
    {
        for (const Entry& e : mnData(hwnd)->entries)
            if (mnSelectable(e) && lookMatchesMnemonic(mnLabel(e), key))
                return MRFROMLONG(TRUE);
        return MRFROMLONG(FALSE);
    }

    MRESULT mnStartMenuMode(HWND hwnd, bool showSubmenu)
    {
        Menu* menu = mnData(hwnd);
        // PU_KEYBOARD is passed because mnChar would otherwise ignore all keys but Esc if the root
        // is not an action bar.
        mnStart(hwnd, WinQueryWindow(hwnd, QW_OWNER), PU_KEYBOARD);
        // From -1 with step 1 the search gives the first selectable item, or -1 in a menu without
        // one, which leaves nothing hilited.
        LONG first = mnNextSelectable(*menu, -1, 1);
        mnSetHilite(hwnd, first);
        if (showSubmenu && first >= 0)
            mnOpenChild(hwnd, first, true);
        return MRFROMLONG(TRUE);
    }

    // Moves the hilite only, with the WM_MENUSELECT that goes with it; the item is not chosen and
    // no submenu opens.
    MRESULT mnSelectItem(HWND hwnd, USHORT id, bool searchSubmenus)
    {
        HWND holder = NULLHANDLE;
        if (!mnFind(hwnd, id, searchSubmenus, &holder))
            return MRFROMLONG(FALSE);
        mnSetHilite(holder, mnIndexOf(*mnData(holder), id));
        return MRFROMLONG(TRUE);
    }

    MRESULT mnQuerySelItemId(HWND hwnd)
    {
        Menu* menu = mnData(hwnd);
        if (menu->hilited < 0)
            return MRFROMSHORT(MID_NONE);
        return MRFROMSHORT(menu->entries[menu->hilited].item.id);
    }

    MRESULT mnItemIdFromPosition(HWND hwnd, LONG position)
    {
        Menu* menu = mnData(hwnd);
        if (position < 0 || position >= static_cast<LONG>(menu->entries.size()))
            return MRFROMSHORT(MIT_ERROR);
        return MRFROMSHORT(menu->entries[position].item.id);
    }

    // The id is stored unchecked, so it may be set before the item is inserted. MID_NONE takes the
    // default away.
    MRESULT mnSetDefaultItemId(HWND hwnd, USHORT id)
    {
        mnData(hwnd)->defaultId = id;
        mnChanged(hwnd);
        return MRFROMLONG(TRUE);
    }

    MRESULT mnFocusChange(HWND hwnd, bool gained)
    {
        Menu* menu = mnData(hwnd);
        if (!gained && menu->active) {
            HWND focus = WinQueryFocus(HWND_DESKTOP);
            // Another window has taken the focus. Forgetting focusBefore keeps mnEnd from pulling
            // the focus away from it again.
            if (focus != mnDisplay(hwnd) && focus != NULLHANDLE) {
                menu->focusBefore = NULLHANDLE;
                mnEnd(hwnd);
            }
        }
        return 0;
    }

    MRESULT EXPENTRY MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        // Lets WM_CREATE through to build the Menu; other messages before that or after WM_DESTROY
        // have no data to work on.
        if (msg != WM_CREATE && !mnData(hwnd))
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        // Whether to search submenus, for the item messages that carry this flag beside the id.
        // For others the same half means something else, such as the buffer size in
        // MM_QUERYITEMTEXT, and sub is not used there.
        bool sub = SHORT2FROMMP(mp1) != 0;
        switch (msg) {
        case WM_CREATE: return mnCreate(hwnd, mp1);
        case WM_DESTROY: return mnDestroy(hwnd);
        case WM_PAINT: return mnPaint(hwnd);
        case WM_SIZE: mnChanged(hwnd); return 0;
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK:
        case WM_BUTTON2DOWN:
        case WM_BUTTON2DBLCLK: return mnButtonDown(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_MOUSEMOVE: return mnMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return mnButtonUp(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), 1);
        case WM_BUTTON2UP: return mnButtonUp(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), 2);
        case WM_CHAR: return mnChar(hwnd, mp1, mp2);
        case WM_SETFOCUS: return mnFocusChange(hwnd, SHORT1FROMMP(mp2) != 0);
        case WM_QUERYDLGCODE: return MRFROMLONG(DLGC_MENU);
        case WM_MATCHMNEMONIC: return mnMatchMnemonic(hwnd, CHAR1FROMMP(mp1));
        case MM_INSERTITEM:
            return mnInsertItem(
                hwnd, static_cast<const MENUITEM*>(PVOIDFROMMP(mp1)), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        // Deleting also destroys the item's submenu window; removing leaves it to the caller.
        case MM_DELETEITEM: return mnRemoveItem(hwnd, SHORT1FROMMP(mp1), sub, true);
        case MM_REMOVEITEM: return mnRemoveItem(hwnd, SHORT1FROMMP(mp1), sub, false);
        case MM_QUERYITEM:
            return mnQueryItem(hwnd, SHORT1FROMMP(mp1), sub, static_cast<PMENUITEM>(PVOIDFROMMP(mp2)));
        case MM_SETITEM: return mnSetItem(hwnd, sub, static_cast<const MENUITEM*>(PVOIDFROMMP(mp2)));
        case MM_QUERYITEMCOUNT: return MRFROMSHORT(mnData(hwnd)->entries.size());
        case MM_QUERYITEMATTR: return mnQueryItemAttr(hwnd, SHORT1FROMMP(mp1), sub, SHORT1FROMMP(mp2));
        case MM_SETITEMATTR:
            return mnSetItemAttr(hwnd, SHORT1FROMMP(mp1), sub, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
        case MM_QUERYITEMTEXT:
            return mnQueryItemText(
                hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), static_cast<PCH>(PVOIDFROMMP(mp2)));
        case MM_QUERYITEMTEXTLENGTH: return mnQueryItemTextLength(hwnd, SHORT1FROMMP(mp1));
        case MM_SETITEMTEXT:
            return mnSetItemText(hwnd, SHORT1FROMMP(mp1), static_cast<PCSZ>(PVOIDFROMMP(mp2)));
        case MM_ITEMPOSITIONFROMID: return MRFROMSHORT(mnIndexOf(*mnData(hwnd), SHORT1FROMMP(mp1)));
        // The cast to SHORT keeps a position of -1 negative, so it is refused instead of becoming
        // 65535.
        case MM_ITEMIDFROMPOSITION: return mnItemIdFromPosition(hwnd, static_cast<SHORT>(SHORT1FROMMP(mp1)));
        case MM_ISITEMVALID: return mnIsItemValid(hwnd, SHORT1FROMMP(mp1), sub);
        case MM_QUERYITEMRECT:
            return mnQueryItemRect(hwnd, SHORT1FROMMP(mp1), sub, static_cast<PRECTL>(PVOIDFROMMP(mp2)));
        case MM_SELECTITEM: return mnSelectItem(hwnd, SHORT1FROMMP(mp1), sub);
        case MM_QUERYSELITEMID: return mnQuerySelItemId(hwnd);
        case MM_STARTMENUMODE: return mnStartMenuMode(hwnd, SHORT1FROMMP(mp1) != 0);
        // Works from any open menu of the chain, since the mode is always ended at its root.
        case MM_ENDMENUMODE: mnEnd(mnRoot(hwnd)); return MRFROMLONG(TRUE);
        case MM_QUERYDEFAULTITEMID: return MRFROMSHORT(mnData(hwnd)->defaultId);
        case MM_SETDEFAULTITEMID: return mnSetDefaultItemId(hwnd, SHORT1FROMMP(mp1));
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    // A view shows the menu whose handle is in its window word and hands it its input.
    MRESULT EXPENTRY MenuViewWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        HWND menu = WinQueryWindowULong(hwnd, 0);
        // Keeps messages from reaching the menu while the view is being created and after mnHide
        // has let go of it.
        if (!menu || !mnData(menu) || mnData(menu)->view != hwnd)
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        switch (msg) {
        case WM_PAINT: return mnPaint(menu);
        // Pointer positions stay in the view's coordinates; the handlers take the menu's handle
        // and convert through mnDisplay, which is this view.
        case WM_BUTTON1DOWN:
        case WM_BUTTON1DBLCLK:
        case WM_BUTTON2DOWN:
        case WM_BUTTON2DBLCLK: return mnButtonDown(menu, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_MOUSEMOVE: return mnMouseMove(menu, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return mnButtonUp(menu, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), 1);
        case WM_BUTTON2UP: return mnButtonUp(menu, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), 2);
        case WM_CHAR: return mnChar(menu, mp1, mp2);
        case WM_SETFOCUS: return mnFocusChange(menu, SHORT1FROMMP(mp2) != 0);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerMenu(HAB hab)
{
    // The extra window bytes hold the Menu pointer in a menu and the menu's handle in a view;
    // window word 0 of either class is useless without them.
    return WinRegisterClass(hab, WC_MENU, MenuWndProc, CS_SIZEREDRAW, sizeof(void*))
        && WinRegisterClass(hab, MN_VIEW_CLASS, MenuViewWndProc, CS_SAVEBITS, sizeof(ULONG));
}

// Places the menu with its bottom-left corner at (x, y) of hwndParent, or with
// PU_POSITIONONITEM item idItem under that point, and puts it in use for hwndOwner.
BOOL popupMenuShow(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs)
{
    Menu* menu = mnData(hwndMenu);
    if (!menu)
        return FALSE;
    // An earlier use of this menu, also as an open submenu, is ended first. That needs parentMenu
    // to find the root, so it is cleared only afterwards.
    mnEnd(mnRoot(hwndMenu));
    POINTL at { x, y };
    WinMapWindowPoints(hwndParent, HWND_DESKTOP, &at, 1);
    menu->parentMenu = NULLHANDLE;
    // Set just for this measurement, to get a column even for a menu with the action bar style;
    // mnShowAt sets it again for the real opening.
    menu->popped = true;
    SIZEL size = mnLayout(hwndMenu, *menu);
    menu->popped = false;
    // The point is the bottom-left corner and mnShowAt wants the top: y 100 with height 50 gives
    // 150.
    LONG top = at.y + size.cy;
    LONG index = mnIndexOf(*menu, static_cast<USHORT>(idItem));
    if ((fs & PU_POSITIONONITEM) && index >= 0) {
        // Entries lie from the top down; their offsets do not depend on where the column is.
        LONG fromTop = 0;
        for (LONG i = 0; i < index; ++i)
            fromTop += menu->entries[i].rect.yTop - menu->entries[i].rect.yBottom;
        LONG half = (menu->entries[index].rect.yTop - menu->entries[index].rect.yBottom) / 2;
        // Puts the middle of the item at the point. With rows of 20, item 1 and y 100 the top is
        // 100 + 2 + 20 + 10 = 132, so the item spans 110 to 90.
        top = at.y + MN_BORDER + fromTop + half;
        // Moves the column left by 7, so that the point falls in the check mark column and not on
        // the menu's edge.
        at.x -= MN_CHECK_WIDTH / 2;
    }
    mnShowAt(hwndMenu, at.x, top);
    if (!menu->view)
        return FALSE;
    // After mnShowAt, because capture and focus go to the view, and before the hilite, whose
    // WM_MENUSELECT needs the owner stored here.
    mnStart(hwndMenu, hwndOwner, fs);
    if ((fs & (PU_POSITIONONITEM | PU_SELECTITEM)) && index >= 0)
        mnSetHilite(hwndMenu, index);
    return TRUE;
}

}

// Returns as soon as the popup is up, without waiting for a choice; the outcome reaches hwndOwner
// as WM_COMMAND and WM_MENUEND. FALSE means the menu handle was not usable or the view could not
// be made.
BOOL APIENTRY WinPopupMenu(
    HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs)
{
    if (!hwndMenu || !WinIsWindow(NULLHANDLE, hwndMenu))
        return FALSE;
    return controls::popupMenuShow(hwndParent, hwndOwner, hwndMenu, x, y, idItem, fs);
}
