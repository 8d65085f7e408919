// Resources.h: the dialog and menu templates a program registered, by id. Templates are the
// program's static tables; only pointers to them are kept.
#pragma once

#include "vlpm.h"

namespace pm {

const DialogTemplate* findDialogTemplate(ULONG id);
const MenuTemplate* findMenuTemplate(ULONG id);

}
