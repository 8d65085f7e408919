// TextScrollPanel.cpp: the text scroll control's panel of the demo: a ticker with a text on its
// way across and three recall texts, which button 2 offers in the control's context menu and
// which come round again every five minutes.
#include "CtlDemo.h"

namespace {

constexpr LONG TICKER_PANEL_WIDTH = 320;
constexpr LONG TICKER_PANEL_HEIGHT = 40;
constexpr LONG TICKER_HEIGHT = 20;
constexpr int TICKER_STEPS_IN = 50;   // steps the first text has made when the window opens

bool tickerPanelCreate(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>&)
{
    if (!TextScrollRegister(hab))
        return false;
    HWND label = WinCreateWindow(parent, WC_STATIC, "Ticker (button 2: the recall texts)",
        WS_VISIBLE | SS_TEXT | DT_LEFT, x, y + TICKER_HEIGHT + 4, TICKER_PANEL_WIDTH, 14, parent, HWND_TOP, 0,
        nullptr, nullptr);
    HWND ticker = WinCreateWindow(parent, "TEXTSCROLLCLASS", "", WS_VISIBLE, x, y, TICKER_PANEL_WIDTH,
        TICKER_HEIGHT, parent, HWND_TOP, 0, nullptr, nullptr);
    if (!label || !ticker)
        return false;
    for (PCSZ text : { "Welcome to the Vantorel talk server", "Type /help for the commands",
             "Private messages go to one person by name" })
        WinSendMsg(ticker, TSM_ADDRECALL, MPFROMP(const_cast<PSZ>(text)), MPVOID);
    WinSendMsg(ticker, TSM_ADDTEXT, MPFROMP(const_cast<PSZ>("ann, bob and carol are online")), MPVOID);
    // Moved on by hand so that the text shows from the first picture on.
    for (int i = 0; i < TICKER_STEPS_IN; ++i)
        WinSendMsg(ticker, WM_TIMER, MPFROMSHORT(1), MPVOID);
    return true;
}

const bool added
    = CtlDemoAddPanel({ "text scroll", TICKER_PANEL_WIDTH, TICKER_PANEL_HEIGHT, tickerPanelCreate });

}
