/* vlui.h: the UI library: the start-up blink control, an animated indicator that shows a
 * piece of work going on, done or failed. Programs register it once per thread that creates
 * it, then create windows of class UIBLINKCLASS (for instance from a dialog template). */
#ifndef VLUI_H
#define VLUI_H

#include "vlos2types.h"

#define UIBLINKCLASS ((PCSZ) "UIBLINKCLASS")

/* Messages of the blink control; each returns 0. A window that has had none is dark. */
#define UIBM_FAILED  0x1001 /* the work failed: every lamp red, still */
#define UIBM_DONE    0x1002 /* the work succeeded: every lamp green, still */
#define UIBM_WORKING 0x1003 /* the work goes on: a lamp runs to and fro */

/* Registers UIBLINKCLASS for the anchor block (the library's second entry). TRUE on success. */
VL_API BOOL APIENTRY UIRegisterBlinkClass(HAB hab);

#endif
