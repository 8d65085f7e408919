/* vlgbm.h: the image-reading kit's exports. Five calls read a picture file that the caller has
 * opened with DosOpen: the file type from the name, the header, the palette, the pixel data, and
 * the text for an error number; each returns 0 on success or one of the GBM_ERROR_ numbers. A
 * sixth gives the size of the pixel data. The kit keeps no state of its own: calls on different
 * images may run on different threads at once.
 *
 * Pixel data is laid out as the drawing calls' bitmaps are: rows from the bottom line up, each
 * ((bitCount * width + 31) / 32) * 4 bytes; 1-, 4- and 8-bit pixels are palette indices packed from
 * the most significant bit; 24-bit pixels are blue, green, red. GbmQueryDataSize gives the size.
 *
 * Formats:
 *   GBM_FILETYPE_BITMAP  "BMP", "VGA", "BGA", "RLE", "DIB", "RL4", "RL8": the bitmap files of both
 *                        families (12-byte, 16- to 64-byte, 40-, 108- and 124-byte headers), the
 *                        first image of a bitmap array, 1, 4, 8 or 24 bits, uncompressed, RLE8 or
 *                        RLE4; negative heights (rows stored top down) are read too.
 *   GBM_FILETYPE_GIF     "GIF": GIF87a and GIF89a, the first image at its own size (its place on
 *                        the logical screen and any later frames are ignored). Its local colour
 *                        map wins over the global one; without either it reads as a grey ramp.
 *                        Pixels beyond the map take its last entry; the transparent index shows
 *                        its map colour. 1, 4 or 8 bits as the map has up to 2, 16 or 256 entries.
 * Pictures wider or taller than GBM_MAX_SIDE or of more than GBM_MAX_PIXELS pixels are refused. */
#ifndef VLGBM_H
#define VLGBM_H

#include "vlos2types.h"

#define GBM_FILETYPE_BITMAP 0
#define GBM_FILETYPE_GIF    1

/* The largest picture the kit reads: the drawing calls' largest bitmap. */
#define GBM_MAX_SIDE   16384
#define GBM_MAX_PIXELS (64L * 1024 * 1024)

/* Results. Numbers from 101 up are the GIF decoder's own (its texts). */
#define GBM_OK                  0
#define GBM_ERROR_ARGUMENT      1  /* a null pointer, an unknown file type, or no header read first */
#define GBM_ERROR_FILE_TYPE     2  /* the name's extension is none the kit knows */
#define GBM_ERROR_READ          3  /* the file cannot be read, or is 2 GiB or larger */
#define GBM_ERROR_TRUNCATED     4  /* the file ends before the header, palette or pixels do */
#define GBM_ERROR_NOT_THIS_TYPE 5  /* the file does not start as its type's files do */
#define GBM_ERROR_HEADER_LENGTH 6  /* an information header of a length no bitmap file has */
#define GBM_ERROR_SIZE          7  /* a width or height of 0, negative, or beyond the limits */
#define GBM_ERROR_BIT_COUNT     8  /* bits per pixel other than 1, 4, 8, 24, or more than one plane */
#define GBM_ERROR_COMPRESSION   9  /* a compression the kit does not read, or not for this depth */
#define GBM_ERROR_PIXEL_OFFSET  10 /* the pixel data would start inside the headers or past the end */
#define GBM_ERROR_COMPRESSED    11 /* RLE data that ends before the picture does */
#define GBM_ERROR_NO_IMAGE      12 /* a GIF file without any image */
#define GBM_ERROR_CHANGED       13 /* the file is not the one whose header was read */

/* One palette entry. */
typedef struct _GbmRgb {
    BYTE red;
    BYTE green;
    BYTE blue;
} GbmRgb;

/* The picture as GbmReadHeader describes it. The fields after bitCount are the kit's own, kept
 * between reading the header and reading the data; callers leave them alone. */
typedef struct _GbmImage {
    LONG width;
    LONG height;
    LONG bitCount; /* 1, 4, 8 or 24 */
    LONG fileType;
    ULONG fileSize;
    ULONG paletteOffset;     /* bitmap: the first colour-table entry */
    ULONG paletteEntryBytes; /* bitmap: 3 (12-byte header) or 4 */
    ULONG paletteCount;      /* entries stored (the rest of 2^bitCount read as black) */
    ULONG pixelOffset;       /* bitmap: the rows or the compressed stream */
    ULONG compression;       /* bitmap: 0 none, 1 RLE8, 2 RLE4 */
    BOOL topDown;            /* bitmap: rows stored from the top line down */
    GbmRgb gifMap[256];      /* GIF: the colour map in force, padded with black */
} GbmImage;

/* The file type from the name's extension, compared without regard to case. */
VL_API APIRET APIENTRY GbmQueryFileType(PCSZ fileName, PLONG fileType);

/* Reads and checks the header of the open file (read from its start) and fills the image. The
 * options string is accepted and ignored (null reads as empty). */
VL_API APIRET APIENTRY GbmReadHeader(HFILE file, LONG fileType, GbmImage* image, PCSZ options);

/* Fills 2^bitCount entries for 1, 4 and 8 bits; writes nothing for 24 bits. */
VL_API APIRET APIENTRY GbmReadPalette(HFILE file, GbmImage* image, GbmRgb* palette);

/* Fills GbmQueryDataSize(image) bytes of pixel data. Pixels an RLE stream skips are index 0;
 * pixels it puts beyond the end of a row are dropped, rows beyond the top end the picture. */
VL_API APIRET APIENTRY GbmReadData(HFILE file, GbmImage* image, PBYTE data);

/* Bytes of pixel data of an image whose header was read; 0 for an image that was not. */
VL_API ULONG APIENTRY GbmQueryDataSize(const GbmImage* image);

/* The text for a result, never null. */
VL_API PCSZ APIENTRY GbmErrorText(APIRET error);

#endif
