/* vlprf.h: the profile exports. A profile is a file of binary values, each under an application
 * name and a key name. Every write replaces the file whole and atomically (written beside it,
 * flushed, renamed over it), so a crash leaves the old profile or the new one, never a mix;
 * writers in several processes are serialised. A damaged profile reads as far as its records
 * are intact: a truncated or corrupt record and everything after it reads as missing. */
#ifndef VLPRF_H
#define VLPRF_H

#include "vlos2types.h"

/* Opens the profile in fileName (a system path, translated for this machine). A file that does
 * not exist yet is created by the first write; its directory must exist. hab is not used.
 * Answers NULLHANDLE when the name is empty, its directory is missing, or it names something
 * other than a readable file. Any thread may call any of these functions. */
VL_API HINI APIENTRY PrfOpenProfile(HAB hab, PCSZ fileName);

/* Forgets the handle; FALSE for an unknown one. */
VL_API BOOL APIENTRY PrfCloseProfile(HINI hini);

/* Copies the value of key in application into buffer, at most *bufferSize bytes, and sets
 * *bufferSize to the bytes copied. With key null the value is the application's key names, with
 * application null the application names: each name zero-terminated, then one more zero. TRUE
 * when the whole value was copied; FALSE when it is missing or longer than the buffer (the
 * first *bufferSize bytes are copied then). */
VL_API BOOL APIENTRY PrfQueryProfileData(
    HINI hini, PCSZ application, PCSZ key, PVOID buffer, PULONG bufferSize);

/* Sets *size to the length of what PrfQueryProfileData would copy; FALSE when it is missing. */
VL_API BOOL APIENTRY PrfQueryProfileSize(HINI hini, PCSZ application, PCSZ key, PULONG size);

/* Stores dataSize bytes as the value of key in application. With data null the key is removed,
 * with key null the whole application. TRUE once the profile file holds the change. */
VL_API BOOL APIENTRY PrfWriteProfileData(HINI hini, PCSZ application, PCSZ key, PVOID data, ULONG dataSize);

#endif
