/* vlunzip.h: the unzip library's exports. UnzipInit names the callbacks, UnzipArgs takes a
 * command line of options, Unzip unpacks one archive into the target directory. Every call
 * returns 0 on success or one of the UNZIP_ERROR_ numbers below. The three calls share one
 * process-wide state: make them from one thread at a time (a call made while another thread
 * is inside Unzip answers UNZIP_ERROR_BUSY). */
#ifndef VLUNZIP_H
#define VLUNZIP_H

#include "vlos2types.h"

/* A problem worth telling the user: a printf-style format and its arguments. The entry name, when
 * there is one, is the last argument. The result is ignored. */
typedef int (*UnzipWarningCallback)(PCSZ format, ...);
/* A file was written: its name as the archive holds it, in a buffer the callback may change. The
 * result is ignored. */
typedef int (*UnzipFileCallback)(PSZ fileName);
/* Progress after each entry: entries handled so far and the archive's entry count. A non-zero
 * result stops the unpacking with UNZIP_ERROR_CANCELLED. */
typedef int (*UnzipProgressCallback)(ULONG entriesDone, ULONG entryCount);

/* Results. Where several entries fail, Unzip goes on with the others and returns the number of
 * the first failure; only a full disk stops it at once. */
#define UNZIP_OK                     0
#define UNZIP_ERROR_ARGS             1  /* UnzipArgs: an unknown option or one without its value */
#define UNZIP_ERROR_NO_ARCHIVE       2  /* the archive is missing or cannot be read */
#define UNZIP_ERROR_NOT_ZIP          3  /* not a zip archive, or truncated, or its directory damaged */
#define UNZIP_ERROR_BAD_ENTRY        4  /* an entry is damaged (CRC, data) or encrypted; not written */
#define UNZIP_ERROR_UNSAFE_ENTRY     5  /* an entry's path leads outside the target; not written */
#define UNZIP_ERROR_WRITE            6  /* a file or directory could not be created or written */
#define UNZIP_ERROR_DISK_FULL        7  /* no space left; the unpacking stops */
#define UNZIP_ERROR_TOO_MANY_ENTRIES 8  /* more entries than Unzip's limit; nothing is written */
#define UNZIP_ERROR_CANCELLED        9  /* the progress callback asked to stop */
#define UNZIP_ERROR_BUSY             10 /* another thread is inside Unzip */

/* Names the three callbacks; any may be null. Keeps the options of UnzipArgs. */
VL_API ULONG APIENTRY UnzipInit(
    UnzipWarningCallback warning, UnzipFileCallback perFile, UnzipProgressCallback progress);

/* Sets the options anew from a command line: argv[0] names the caller and is skipped, then
 *   -o        overwrite existing files (without it an existing file is kept, with a warning)
 *   -i DIR    unpack into DIR, created if missing; system paths ("C:\VANTOREL\") are translated;
 *             empty or absent: the current directory
 *   -l NAMES  unpack only the entries matching the pattern NAMES (* and ?); empty: every entry
 * Anything else answers UNZIP_ERROR_ARGS and leaves the options as they were. */
VL_API ULONG APIENTRY UnzipArgs(int argc, PSZ* argv);

/* Unpacks the archive into the target directory, creating subdirectories. Each file is written
 * to a temporary file beside it and takes its name only once its CRC checked out, so a damaged
 * entry never replaces a good file. Entries with absolute paths, drive letters or ".." leading
 * outside the target, and paths through symbolic links, are never written. The number of files
 * written is added to *filesWritten (may be null); an archive of more than maxEntries entries
 * (0: no limit) is refused whole. */
VL_API ULONG APIENTRY Unzip(PCSZ archiveName, PULONG filesWritten, ULONG maxEntries);

#endif
