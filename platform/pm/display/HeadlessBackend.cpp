// HeadlessBackend.cpp: the display of a process without one. Frames keep their pixels in the
// window manager's surfaces; nothing is shown and no input arrives except what the test
// driver injects. It counts the presents of each frame, so a test sees what reaches a display.
#include "Backend.h"

#include <map>

namespace pm::display {

namespace {

    constexpr int32_t HEADLESS_WIDTH = 1024;
    constexpr int32_t HEADLESS_HEIGHT = 768;

    class HeadlessBackend final : public Backend {
    public:
        gpi::Rect screen() const override { return { 0, 0, HEADLESS_WIDTH, HEADLESS_HEIGHT }; }
        void frameCreated(HWND, gpi::Rect, const FrameTraits&) override { }
        void frameDestroyed(HWND frame) override { m_presents.erase(frame); }
        void frameMoved(HWND, gpi::Rect) override { }
        void frameShown(HWND, bool) override { }
        void frameRetitled(HWND, std::string_view) override { }
        void present(HWND frame, const gpi::Surface&, gpi::Rect) override { ++m_presents[frame]; }
        unsigned presentedCount(HWND frame) const override
        {
            auto found = m_presents.find(frame);
            return found == m_presents.end() ? 0 : found->second;
        }

    private:
        std::map<HWND, unsigned> m_presents;
    };

}

std::unique_ptr<Backend> createHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}
