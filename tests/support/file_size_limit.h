// A limit on the size of files the test's process writes (RLIMIT_FSIZE), for tests of
// writers whose write must fail part way: a write beyond the limit fails with EFBIG (the
// signal it would raise is ignored while the limit holds). The previous limit and signal
// disposition come back when the object goes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vtsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
    bool ok_ = false;
};

}  // namespace vtsupport
