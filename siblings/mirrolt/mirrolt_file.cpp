// Output files of the writer libraries: written under an exclusively created temporary name
// beside the output and renamed over it only when every byte reached the disk, so that a
// failed or killed run leaves no file that a caller could take for its result.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/files.h"
#include "siblings/mirrolt/mirrolt.h"

namespace mirrolt {

bool mrlWriteFileExclusive(const std::string &path, const void *data, size_t size, std::string &error)
{
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = !sysFileFaultHit(SYS_FILE_WRITE);  // the platform's fault injection, for tests
    while (ok && done < size) {
        ssize_t n = ::write(fd, static_cast<const uint8_t *>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += (size_t)n;
    }
    if (ok && (sysFileFaultHit(SYS_FILE_FLUSH) || (fsync(fd) != 0 && errno != EINVAL))) ok = false;
    bool closeFault = sysFileFaultHit(SYS_FILE_CLOSE);
    if (::close(fd) != 0 || closeFault) ok = false;
    if (ok && (sysFileFaultHit(SYS_FILE_RENAME) || std::rename(temp.c_str(), path.c_str()) != 0)) ok = false;
    if (!ok) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

}  // namespace mirrolt
