// InstallMain.cpp: the entry of vlinstall: the main thread's anchor block, queue and message
// loop around the installer's windows (InstallProgram).
#include "InstallProgram.h"

int main()
{
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    if (hmq && InstallStart(hab)) {
        QMSG message;
        while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &message);
        InstallFinish();
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 1;
}
