// zentrap, the reader's check: the shared Gerber reader's pass over a file, as the loaders will
// read it, and when the scan has shown that pass needless.
#include <strings.h>

#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "siblings/zentrap/zentrap.h"

bool ztReaderFault(const std::string &path, const std::atomic<bool> *stop, std::string *fault)
{
    fault->clear();
    gbrResetSettings();
    gbrSetOffset(0, 0);
    gbrSetVariants(GerberVariants{});
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    if (gbrOpen(path.c_str(), 0) != GBR_OPEN_OK) {
        *fault = "the reader cannot open the file";
        return true;
    }
    gbrScanPreamble();
    bool stopped = false;
    while (gbrNextCommand() == GBR_COMMAND) {
        gGerberReader.stepRepeatRead = 0;
        gGerberReader.polarityGiven = 0;
        if (stop && stop->load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
    }
    int e = gbrGetError();
    gbrClose();
    if (stopped) return false;
    switch (e) {
    case GBR_ERROR_NONE:
        break;
    case GBR_ERROR_TRUNCATED_BLOCK:
        *fault = "the data ends inside a block";
        break;
    case GBR_ERROR_UNCLOSED_PARAMETER:
        *fault = "the data ends inside a parameter block";
        break;
    case GBR_ERROR_DCODE_RANGE:
        *fault = "an out-of-range D-code (D10000, D10001 or above D16393) is used";
        break;
    case GBR_ERROR_UNDEFINED_APERTURE:
        *fault = "a D-code is used that no aperture definition gives";
        break;
    case GBR_ERROR_NO_END_CODE:
        *fault = "the file has no end code";
        break;
    case GBR_ERROR_READ:
        *fault = "the file cannot be read to its end";
        break;
    default:
        *fault = "the data is damaged";
        break;
    }
    return true;
}

bool ztReaderPassNeedless(const ZtFileScan &scan)
{
    // A mask file takes the reader's other road, which the scan knows nothing of.
    char ext[PATH_BUFFER_SIZE];
    pathSplitExt(scan.path.c_str(), nullptr, ext);
    return scan.readerClean && strcasecmp(ext, ".msk") != 0;
}
