/* vlos2types.h: the scalar types, handles, message parameters and small records that every
 * stand-in and every program shares. Each stand-in's own export header includes this one and
 * adds its functions; nothing here belongs to a single library. */
#ifndef VLOS2TYPES_H
#define VLOS2TYPES_H

#include <stdint.h>

#ifdef __cplusplus
#define VL_EXTERN_C extern "C"
#else
#define VL_EXTERN_C
#endif

/* Calling conventions are the platform's default; the names stay so code reads as written. */
#define APIENTRY
#define EXPENTRY
/* Marks a function as exported from its shared library (every library builds hidden). */
#define VL_EXPORT __attribute__((visibility("default")))
#define VL_API    VL_EXTERN_C VL_EXPORT

typedef char CHAR;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef uint32_t APIRET;
typedef void* PVOID;
typedef char* PSZ;
typedef const char* PCSZ;
typedef char* PCH;
typedef UCHAR* PBYTE;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef USHORT* PUSHORT;
typedef SHORT* PSHORT;
typedef BOOL* PBOOL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Handles are 32-bit numbers the stand-ins look up in their tables; 0 is none. */
typedef ULONG LHANDLE;
#define NULLHANDLE ((LHANDLE)0)
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HBITMAP;
typedef LHANDLE HPOINTER;
typedef LHANDLE HSWITCH;
typedef LHANDLE HINI;
typedef LHANDLE HMODULE;
typedef LHANDLE HFILE;
typedef LHANDLE HDIR;
typedef LHANDLE HMTX;
typedef LHANDLE HEV;
typedef ULONG TID;
typedef ULONG PID;
typedef HWND* PHWND;
typedef HMTX* PHMTX;
typedef HEV* PHEV;
typedef HFILE* PHFILE;
typedef HDIR* PHDIR;
typedef TID* PTID;
typedef PID* PPID;

/* Message parameters and results are pointer-sized, so a heap block travels in one of them. */
typedef void* MPARAM;
typedef void* MRESULT;
typedef MPARAM* PMPARAM;

#define MPVOID               ((MPARAM)0)
#define MPFROMP(p)           ((MPARAM)(void*)(p))
#define MPFROMHWND(hwnd)     ((MPARAM)(uintptr_t)(HWND)(hwnd))
#define MPFROMCHAR(ch)       ((MPARAM)(uintptr_t)(USHORT)(UCHAR)(ch))
#define MPFROMSHORT(s)       ((MPARAM)(uintptr_t)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MPFROMSH2CH(s, uch1, uch2)                                                                           \
    ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s)) | (((ULONG)(UCHAR)(uch1)) << 16)                               \
        | (((ULONG)(UCHAR)(uch2)) << 24)))
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))

#define PVOIDFROMMP(mp)  ((void*)(mp))
#define HWNDFROMMP(mp)   ((HWND)(uintptr_t)(mp))
#define CHAR1FROMMP(mp)  ((UCHAR)(uintptr_t)(mp))
#define CHAR2FROMMP(mp)  ((UCHAR)((uintptr_t)(mp) >> 8))
#define CHAR3FROMMP(mp)  ((UCHAR)((uintptr_t)(mp) >> 16))
#define CHAR4FROMMP(mp)  ((UCHAR)((uintptr_t)(mp) >> 24))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define LONGFROMMP(mp)   ((ULONG)(uintptr_t)(mp))

#define MRFROMP(p)           ((MRESULT)(void*)(p))
#define MRFROMSHORT(s)       ((MRESULT)(uintptr_t)(USHORT)(s))
#define MRFROM2SHORT(s1, s2) ((MRESULT)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MRFROMLONG(l)        ((MRESULT)(uintptr_t)(ULONG)(l))
#define PVOIDFROMMR(mr)      ((void*)(mr))
#define SHORT1FROMMR(mr)     ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr)     ((USHORT)((uintptr_t)(mr) >> 16))
#define LONGFROMMR(mr)       ((ULONG)(uintptr_t)(mr))

#define MAKEUSHORT(l, h) (((USHORT)(UCHAR)(l)) | (((USHORT)(UCHAR)(h)) << 8))
#define MAKESHORT(l, h)  ((SHORT)MAKEUSHORT(l, h))
#define MAKEULONG(l, h)  ((ULONG)(((ULONG)(USHORT)(l)) | (((ULONG)(USHORT)(h)) << 16)))
#define MAKELONG(l, h)   ((LONG)MAKEULONG(l, h))
#define LOUCHAR(w)       ((UCHAR)(w))
#define HIUCHAR(w)       ((UCHAR)(((USHORT)(w) >> 8) & 0xff))
#define LOUSHORT(l)      ((USHORT)((ULONG)(l)))
#define HIUSHORT(l)      ((USHORT)(((ULONG)(l) >> 16) & 0xffff))

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
    LONG xLeft;
    LONG yBottom;
    LONG xRight;
    LONG yTop;
} RECTL, *PRECTL;

typedef struct _SIZEL {
    LONG cx;
    LONG cy;
} SIZEL, *PSIZEL;

/* A window procedure: every class and every subclass is one of these. */
typedef MRESULT(EXPENTRY* PFNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

#endif
