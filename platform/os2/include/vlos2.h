/* vlos2.h: the control program of the stand-in platform (library vlos2): thread start, sleep,
 * thread and process information, mutex semaphores (process-local and named system-wide ones),
 * process-local event semaphores, files, directory searches and devices. The socket stand-in lives in the
 * same library with a header of its own, vlsock.h.
 *
 * Paths: "\" becomes "/", and a drive letter ("C:\VANTOREL\X.DAT") stands for a directory of
 * the user's: $VANTOREL_DRIVE_C when set, else $HOME/.vantorel/c. A path rooted in "\" without a
 * drive is on drive C; a native absolute path ("/tmp/x") and a relative one are taken as they
 * are (with "\" turned into "/"). Names are found whatever their case: each component of the
 * path takes the case of the file or directory that exists there (an exact match first; of
 * several that differ only in case, the first in byte order), so "C:\VANTOREL\VANTOREL.EXE"
 * names an existing "Vantorel/Vantorel.exe". A component that exists in no case, and all after
 * it, stay as written.
 *
 * Named semaphores ("\SEM32\QUICKCAM") are shared by every local user: each is the file
 * "/dev/shm/vlsem32.QUICKCAM" (the name after "\SEM32\" in upper case, "\" as "."), which any user
 * opens read-only, held through file locks the kernel keeps. No process can change another's view
 * of it, and an owner that dies leaves no lock behind: the next request takes the semaphore over.
 * With $VANTOREL_SEM_SCOPE set (letters, digits, "-" and "_"), the names live apart from everyone
 * else's, in "/dev/shm/vlsem32.SCOPE.QUICKCAM": tests that run side by side each use a scope of
 * their own. */
#ifndef VLOS2_H
#define VLOS2_H

#include "vlos2types.h"

typedef int32_t BOOL32;
typedef BOOL32* PBOOL32;

/* Results of the control program. */
#define NO_ERROR                    0
#define ERROR_INVALID_FUNCTION      1
#define ERROR_FILE_NOT_FOUND        2
#define ERROR_PATH_NOT_FOUND        3
#define ERROR_TOO_MANY_OPEN_FILES   4
#define ERROR_ACCESS_DENIED         5
#define ERROR_INVALID_HANDLE        6
#define ERROR_NOT_ENOUGH_MEMORY     8
#define ERROR_INVALID_ACCESS        12
#define ERROR_NO_MORE_FILES         18
#define ERROR_WRITE_FAULT           29
#define ERROR_READ_FAULT            30
#define ERROR_SHARING_VIOLATION     32
#define ERROR_FILE_EXISTS           80
#define ERROR_INVALID_PARAMETER     87
#define ERROR_INTERRUPT             95
#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_OPEN_FAILED           110
#define ERROR_BUFFER_OVERFLOW       111
#define ERROR_DISK_FULL             112
#define ERROR_INVALID_CATEGORY      117
#define ERROR_INVALID_NAME          123
#define ERROR_SEM_NOT_FOUND         187
#define ERROR_FILENAME_EXCED_RANGE  206
#define ERROR_DUPLICATE_NAME        285
#define ERROR_NOT_OWNER             288
#define ERROR_TOO_MANY_POSTS        298
#define ERROR_ALREADY_POSTED        299
#define ERROR_ALREADY_RESET         300
#define ERROR_TOO_MANY_HANDLES      290
#define ERROR_SEM_BUSY              301
#define ERROR_TIMEOUT               640

/* ---- Threads, sleep and information blocks ---------------------------------------------- */

/* Starts start(arg) on a new thread with at least stackSize bytes of stack (raised to what
 * Linux's C library needs; the stack argument is ignored). Returns the new thread's id, or -1.
 * The thread ends when start returns; owners learn of it through their own flags. */
VL_API int _beginthread(void (*start)(void*), void* stack, unsigned stackSize, void* arg);

/* Sleeps msec milliseconds; 0 gives up the rest of the time slice. */
VL_API APIRET APIENTRY DosSleep(ULONG msec);

/* Test seam: while a hook is set on a thread, DosSleep on that thread calls it instead of
 * sleeping (and yields, so threads it waits for still run). A null hook restores sleeping. */
typedef void (*PFNVLSLEEPHOOK)(void* context, ULONG msec);
VL_API void APIENTRY VlSetSleepHook(PFNVLSLEEPHOOK hook, void* context);

typedef struct _TIB2 {
    ULONG tib2_ultid; /* thread id: 1 for the process's first thread */
    ULONG tib2_ulpri;
} TIB2, *PTIB2;

typedef struct _TIB {
    PVOID tib_pstack;
    PVOID tib_pstacklimit;
    PTIB2 tib_ptib2;
    ULONG tib_ordinal; /* the same thread id */
} TIB, *PTIB;

typedef struct _PIB {
    ULONG pib_ulpid;
    ULONG pib_ulppid;
    PCH pib_pchcmd;
} PIB, *PPIB;

/* The calling thread's information block and the process's; either pointer may be null. The
 * blocks stay valid as long as their thread and process. */
VL_API APIRET APIENTRY DosGetInfoBlocks(PTIB* pptib, PPIB* pppib);

/* ---- Mutex semaphores --------------------------------------------------------------------- */

#define SEM_INDEFINITE_WAIT  ((ULONG)-1)
#define SEM_IMMEDIATE_RETURN ((ULONG)0)
#define DC_SEM_SHARED        0x01

/* Creates a mutex semaphore, owned by the caller when fState is TRUE. A null or empty name makes
 * a process-local one; "\SEM32\..." a system-wide one (ERROR_DUPLICATE_NAME when it exists,
 * ERROR_INVALID_NAME for any other name). Every mutex semaphore is recursive for its owner. */
VL_API APIRET APIENTRY DosCreateMutexSem(PCSZ pszName, PHMTX phmtx, ULONG flAttr, BOOL32 fState);
/* Opens an existing system-wide semaphore by name: ERROR_SEM_NOT_FOUND when there is none. */
VL_API APIRET APIENTRY DosOpenMutexSem(PCSZ pszName, PHMTX phmtx);
/* Waits up to ulTimeout ms (0: try once; SEM_INDEFINITE_WAIT: for ever) for ownership;
 * ERROR_TIMEOUT when it stays taken. A request by the owner counts one level deeper. */
VL_API APIRET APIENTRY DosRequestMutexSem(HMTX hmtx, ULONG ulTimeout);
/* Gives up one level of ownership: ERROR_NOT_OWNER when the caller does not own it. */
VL_API APIRET APIENTRY DosReleaseMutexSem(HMTX hmtx);
/* Closes the handle; ERROR_SEM_BUSY while this process owns the semaphore. A system-wide one
 * disappears with the last handle of every process. */
VL_API APIRET APIENTRY DosCloseMutexSem(HMTX hmtx);
/* The owner's process and thread ids and its request count; all 0 when nobody owns it. */
VL_API APIRET APIENTRY DosQueryMutexSem(HMTX hmtx, PPID ppid, PTID ptid, PULONG pulCount);

/* ---- Event semaphores ----------------------------------------------------------------------
 * Process-local only: a name gives ERROR_INVALID_NAME. A post that nobody waits for makes no
 * system call, so a thread may post after every change it makes. */

/* Creates an event semaphore, posted when fState is TRUE. */
VL_API APIRET APIENTRY DosCreateEventSem(PCSZ pszName, PHEV phev, ULONG flAttr, BOOL32 fState);
/* Posts it and wakes every waiter; it stays posted until reset. ERROR_ALREADY_POSTED when it
 * was posted already (the post is counted all the same). */
VL_API APIRET APIENTRY DosPostEventSem(HEV hev);
/* Clears it and tells how many posts it had (pulPostCt may be null); ERROR_ALREADY_RESET when
 * it had none. */
VL_API APIRET APIENTRY DosResetEventSem(HEV hev, PULONG pulPostCt);
/* Waits up to ulTimeout ms (0: look once; SEM_INDEFINITE_WAIT: for ever) until it is posted;
 * ERROR_TIMEOUT when it stays reset. Waiting does not reset it. */
VL_API APIRET APIENTRY DosWaitEventSem(HEV hev, ULONG ulTimeout);
/* The posts counted since the last reset. */
VL_API APIRET APIENTRY DosQueryEventSem(HEV hev, PULONG pulPostCt);
/* Closes the handle; ERROR_SEM_BUSY while a thread waits on it. */
VL_API APIRET APIENTRY DosCloseEventSem(HEV hev);

/* ---- Files, searches and devices ---------------------------------------------------------- */

#define CCHMAXPATH     260
#define CCHMAXPATHCOMP 256

/* File attributes. A file whose name starts with "." reads as hidden. */
#define FILE_NORMAL    0x0000
#define FILE_READONLY  0x0001
#define FILE_HIDDEN    0x0002
#define FILE_SYSTEM    0x0004
#define FILE_DIRECTORY 0x0010
#define FILE_ARCHIVED  0x0020

/* DosOpen: what happens when the file exists (low nibble) or not (high nibble). */
#define OPEN_ACTION_FAIL_IF_EXISTS    0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS    0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002
#define OPEN_ACTION_FAIL_IF_NEW       0x0000
#define OPEN_ACTION_CREATE_IF_NEW     0x0010

/* DosOpen: access, sharing (accepted; Linux does not enforce it) and flags. */
#define OPEN_ACCESS_READONLY     0x0000
#define OPEN_ACCESS_WRITEONLY    0x0001
#define OPEN_ACCESS_READWRITE    0x0002
#define OPEN_SHARE_DENYREADWRITE 0x0010
#define OPEN_SHARE_DENYWRITE     0x0020
#define OPEN_SHARE_DENYREAD      0x0030
#define OPEN_SHARE_DENYNONE      0x0040
#define OPEN_FLAGS_NOINHERIT     0x0080
#define OPEN_FLAGS_FAIL_ON_ERROR 0x2000

/* The action DosOpen took. */
#define FILE_EXISTED   1
#define FILE_CREATED   2
#define FILE_TRUNCATED 3

/* DosSetFilePtr origins. */
#define FILE_BEGIN   0
#define FILE_CURRENT 1
#define FILE_END     2

#define FIL_STANDARD 1

#define HDIR_SYSTEM ((HDIR)1)
#define HDIR_CREATE ((HDIR)-1)

typedef struct _FDATE {
    USHORT day : 5;
    USHORT month : 4;
    USHORT year : 7; /* since 1980 */
} FDATE, *PFDATE;

typedef struct _FTIME {
    USHORT twosecs : 5;
    USHORT minutes : 6;
    USHORT hours : 5;
} FTIME, *PFTIME;

typedef struct _FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
} FILESTATUS3, *PFILESTATUS3;

typedef struct _FILEFINDBUF3 {
    ULONG oNextEntryOffset; /* bytes to the next entry of the same call; 0 on the last */
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    UCHAR cchName;
    CHAR achName[CCHMAXPATHCOMP];
} FILEFINDBUF3, *PFILEFINDBUF3;

/* Opens a file or a registered device (VlRegisterDevice). File handles are Linux descriptors,
 * never inherited by child programs. */
VL_API APIRET APIENTRY DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile,
    ULONG ulAttribute, ULONG fsOpenFlags, ULONG fsOpenMode, PVOID peaop2);
VL_API APIRET APIENTRY DosClose(HFILE hFile);
VL_API APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
VL_API APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
VL_API APIRET APIENTRY DosSetFilePtr(HFILE hFile, LONG ib, ULONG method, PULONG ibActual);
/* FIL_STANDARD fills a FILESTATUS3; ERROR_BUFFER_OVERFLOW for a file of 4 GiB or more. */
VL_API APIRET APIENTRY DosQueryFileInfo(HFILE hFile, ULONG ulInfoLevel, PVOID pInfo, ULONG cbInfoBuf);

/* Directory search with wild cards ("*", "?"; "*.*" matches every name), level FIL_STANDARD.
 * Files match unless they carry a hidden, system or directory attribute that flAttribute does
 * not allow. *pcFileNames asks for that many entries and tells how many were returned.
 * HDIR_SYSTEM is one search per process; HDIR_CREATE returns a new handle. */
VL_API APIRET APIENTRY DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel);
VL_API APIRET APIENTRY DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames);
VL_API APIRET APIENTRY DosFindClose(HDIR hDir);

/* Changes the most handles (files and sockets) the process may hold by *pcbReqCount and tells
 * the new maximum in *pcbCurMaxFH (either may be null). The maximum never goes above what the
 * system allows the process (a larger request gets that) nor below what it is now. */
VL_API APIRET APIENTRY DosSetRelMaxFH(PLONG pcbReqCount, PULONG pcbCurMaxFH);

/* Device control on a handle DosOpen returned for a registered device. */
VL_API APIRET APIENTRY DosDevIOCtl(HFILE hDevice, ULONG category, ULONG function, PVOID pParams,
    ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);

/* A device's control entry: called for every DosDevIOCtl on one of its handles. */
typedef APIRET (*PFNVLDEVIOCTL)(void* context, ULONG category, ULONG function, PVOID pParams,
    ULONG cbParmLenMax, PULONG pcbParmLen, PVOID pData, ULONG cbDataLenMax, PULONG pcbDataLen);

/* Registers a device that DosOpen then opens under this name ("/dev/fastio$"; case, "\" and "/"
 * do not matter). A null entry removes the device. Handles already open keep the old entry. */
VL_API BOOL APIENTRY VlRegisterDevice(PCSZ pszName, PFNVLDEVIOCTL ioctl, void* context);

/* Translates a path as the file calls do into the native path; FALSE when it does not fit. */
VL_API BOOL APIENTRY VlTranslatePath(PCSZ pszPath, PSZ pszNative, ULONG cbNative);

#endif
