// trevask: the EGS writer of the union tool. Ordinal 1 (3, {library path, union output, EGS
// file}, owner window, pointer to an int) writes the EGS file: our stand-in copies the union
// output, under a temporary name beside the EGS file renamed when complete. 0, or 1 when the
// file cannot be made.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t trevask_ordinal_1(int argc, char **argv,
                                                                            int32_t owner, int32_t *flags)
{
    (void)owner;
    (void)flags;
    if (argc < 3 || !argv || !argv[1] || !argv[2]) return 1;
    FILE *in = fopen(argv[1], "rb");
    if (!in) return 1;
    std::string temp = std::string(argv[2]) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        fclose(in);
        return 1;
    }
    bool ok = true;
    char buf[65536];
    for (size_t n; ok && (n = fread(buf, 1, sizeof buf, in)) > 0;) ok = write(fd, buf, n) == (ssize_t)n;
    ok = !ferror(in) && ok;
    fclose(in);
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), argv[2]) == 0) return 0;
    unlink(temp.c_str());
    return 1;
}
