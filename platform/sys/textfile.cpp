// Text-mode stdio streams: a cookie stream over a binary stdio stream that turns LF into
// CR LF on writing and CR LF into LF on reading. The cookie stream is unbuffered, so that
// the positions it reports are those of the file underneath.
#include "platform/sys/textfile.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct TextCookie {
    FILE *file;
    int lastOp;  // 0 none, 1 read, 2 write: stdio needs a seek between the two
};

void txtSwitch(TextCookie *c, int op)
{
    if (c->lastOp && c->lastOp != op) fseeko(c->file, 0, SEEK_CUR);
    c->lastOp = op;
}

ssize_t txtRead(void *cookie, char *buf, size_t size)
{
    auto *c = static_cast<TextCookie *>(cookie);
    txtSwitch(c, 1);
    size_t n = 0;
    while (n < size) {
        int ch = getc(c->file);
        if (ch == EOF) break;
        if (ch == '\r') {
            int next = getc(c->file);
            if (next == '\n') ch = '\n';
            else if (next != EOF) ungetc(next, c->file);
        }
        buf[n++] = (char)ch;
    }
    if (n == 0 && ferror(c->file)) return -1;
    return (ssize_t)n;
}

ssize_t txtWrite(void *cookie, const char *buf, size_t size)
{
    auto *c = static_cast<TextCookie *>(cookie);
    txtSwitch(c, 2);
    for (size_t i = 0; i < size; i++) {
        if (buf[i] == '\n' && putc('\r', c->file) == EOF) return i ? (ssize_t)i : -1;
        if (putc(buf[i], c->file) == EOF) return i ? (ssize_t)i : -1;
    }
    // The C library drops what the close of a cookie stream reports: a write that cannot
    // reach the file must fail here, where the caller's ferror sees it.
    if (fflush(c->file) != 0) return -1;
    return (ssize_t)size;
}

int txtSeek(void *cookie, off64_t *pos, int whence)
{
    auto *c = static_cast<TextCookie *>(cookie);
    if (fseeko(c->file, *pos, whence) != 0) return -1;
    c->lastOp = 0;
    off_t now = ftello(c->file);
    if (now < 0) return -1;
    *pos = now;
    return 0;
}

int txtClose(void *cookie)
{
    auto *c = static_cast<TextCookie *>(cookie);
    int rc = fclose(c->file);
    delete c;
    return rc;
}

}  // namespace

FILE *sysFopenText(const char *path, const char *mode)
{
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string binary;
    bool text = false, hasBinary = false;
    for (const char *p = mode; *p; p++) {
        if (*p == 't') text = true;
        else if (*p == 'b') hasBinary = true;
        else binary += *p;
    }
    binary += 'b';
    if (!text || hasBinary) return fopen(path, mode);
    FILE *f = fopen(path, binary.c_str());
    if (!f) return nullptr;
    auto *c = new TextCookie{f, 0};
    cookie_io_functions_t io;
    io.read = txtRead;
    io.write = txtWrite;
    io.seek = txtSeek;
    io.close = txtClose;
    std::string cookieMode = binary.substr(0, binary.size() - 1);
    FILE *s = fopencookie(c, cookieMode.c_str(), io);
    if (!s) {
        int err = errno;
        fclose(f);
        delete c;
        errno = err;
        return nullptr;
    }
    setvbuf(s, nullptr, _IONBF, 0);
    return s;
}
