// GpiSpaces.cpp: memory device contexts and the presentation spaces made on them. Handles are
// checked here; drawing state lives in gpi::PresentationSpace.
#include "Handles.h"

#include <cstring>

using namespace gpi;

// A device context and a presentation space refer to each other by handle, at most one space to a
// context. GpiCreatePS sets up the link and GpiDestroyPS releases it along with the selected
// bitmap.
HDC APIENTRY DevOpenDC(HAB, LONG lType, PCSZ pszToken, LONG, PDEVOPENDATA, HDC)
{
    if (lType != OD_MEMORY || !pszToken || std::strcmp(pszToken, "*") != 0)
        return DEV_ERROR;
    return DeviceContexts().add(std::make_unique<DeviceContext>());
}

HMF APIENTRY DevCloseDC(HDC hdc)
{
    // remove hands over ownership, so the context is destroyed when this function returns.
    std::unique_ptr<DeviceContext> context = DeviceContexts().remove(hdc);
    return context ? DEV_OK : DEV_ERROR;
}

HPS APIENTRY GpiCreatePS(HAB, HDC hdc, PSIZEL, ULONG flOptions)
{
    DeviceContext* context = nullptr;
    if (flOptions & GPIA_ASSOC) {
        context = DeviceContexts().find(hdc);
        if (!context || context->associated != NULLHANDLE)
            return GPI_ERROR;
    }
    // Without GPIA_ASSOC the hdc argument is ignored and the space gets a null context.
    HPS hps = PresentationSpaces().add(std::make_unique<PresentationSpace>(context ? hdc : NULLHANDLE));
    if (context)
        context->associated = hps;
    return hps;
}

BOOL APIENTRY GpiDestroyPS(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space || space->kind() != PSKind::Memory)
        return FALSE;   // a window's space goes back through the window manager
    // Both links are undone while the space still exists, because space dangles after the removal.
    // Otherwise the bitmap could not be deleted or selected elsewhere, and the context would
    // refuse a new space.
    if (Bitmap* bitmap = space->selectedBitmap())
        bitmap->selectedIn = NULLHANDLE;
    // The context may already have been closed, so a failed lookup is normal.
    if (DeviceContext* context = DeviceContexts().find(space->deviceContext());
        context && context->associated == hps)
        context->associated = NULLHANDLE;
    PresentationSpaces().remove(hps);
    return TRUE;
}

BOOL APIENTRY GpiErase(HPS hps)
{
    PresentationSpace* space = PresentationSpaces().find(hps);
    if (!space)
        return FALSE;
    space->erase();
    return TRUE;
}
