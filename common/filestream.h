// Buffered file stream of the shared library: one record per stream in a movable memory
// block (locked for the stream's life) holding the header and the read buffer behind it.
// Reads go through the buffer (byte 0 is the push-back slot; fills land from byte 1);
// large reads bypass it; writes go straight to the file. No line-end translation on this
// level: fsGetTextChar folds line ends when a caller wants it.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// Read-buffer capacity of streams that read more than small files.
#define FS_BUFFER_CAPACITY 16384
// Block size of fsCopy.
#define FS_COPY_BLOCK 4096

struct FileStream {
    HGLOBAL allocation;  // the block holding this record and its buffer
    int32_t capacity;    // data bytes one fill may bring in: 0, the file's size, or 16384
    uint8_t *buffer;     // capacity + 1 bytes directly behind the header
    int32_t fillEnd;     // one past the last valid byte
    int32_t readPos;     // next byte to deliver
    HANDLE file;         // null when the stream has no file
    int32_t fillShort;   // the last fill brought less than the capacity: end of file
};

// Modes: '+' as first or second character, or 'a' first: read and write (opened or
// created, never truncated; 'a' starts at the end). Else 'w' first or second: write only;
// an existing regular file of that name is deleted first (a directory, or a wildcard
// match of the name, makes the open fail); with 'x' as well ("wbx") the file is created
// exclusively instead: an existing one is left alone and the open fails
// (ERROR_FILE_EXISTS). Anything else: read only, the file must exist.
// A null path gives standard input (read-only modes) or standard output.
FileStream *fsOpen(const char *path, const char *mode);
// 0, or the system error code of a failed close; the memory is freed in any case.
// Standard input and output are never closed.
DWORD fsClose(FileStream *fs);
int fsRewind(FileStream *fs);
int fsSeek(FileStream *fs, LONG offset, int origin);
LONG fsSize(FileStream *fs);
LONG fsTell(FileStream *fs);
// Its length when all was written, else -1.
int fsWriteString(FileStream *fs, const char *text);
// Bytes written; 0 on failure.
DWORD fsWrite(FileStream *fs, const void *data, DWORD count);
// Bytes delivered (0 at end of file).
DWORD fsRead(FileStream *fs, void *dst, DWORD count);
// Next byte 0..255, -1 at end of file.
int fsGetc(FileStream *fs);
// Next byte with CR, LF, CR LF and LF CR each folded to one 10; -1 at end of file.
int fsGetTextChar(FileStream *fs);
// Pushes a byte back; returns it as a signed 8-bit value widened, -1 when nothing can be.
int fsUngetc(int byte, FileStream *fs);
// Next decimal integer (wrapping as 32 bits), 0 at end of file or when none stands there.
LONG fsReadInt(FileStream *fs);
// One line without its line end (the rest of a longer line dropped); pointer to the NUL,
// or null at end of file with nothing read.
char *fsReadLine(FileStream *fs, char *buffer, int size);
// One line from its first to its last graphic character; the empty text for a line
// without any; null at end of file.
char *fsReadTrimmedLine(char *buffer, int size, FileStream *fs);
// Copies the source from its position to its end; 0, or -1 on a short write.
int fsCopy(FileStream *dst, FileStream *src);
