// Nested layer files of custom apertures: the queue of flashes whose nested file is read
// after the layer (flash cells off), and the read of one nested file, which keeps the
// outer file's reader state, run and step-and-repeat state around it.
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_messages.h"
#include "engine/uni_options.h"
#include "engine/uni_translate.h"
#include "platform/sys/files.h"

namespace {

// Newest first: the queue is read from the head.
UniNestedRef *gUniNestedQueue = nullptr;

// The step-and-repeat part of the run state: a nested file's own %SR must not change the
// blocks of the layer around it.
struct UniSrState {
    int32_t active, pending, liveX, liveY, blockX, blockY, stepX, stepY;
};

UniSrState uniTakeSrState()
{
    const UniRunState &s = gUniRun;
    return {s.srActive, s.srPending, s.srLiveX, s.srLiveY, s.srBlockX, s.srBlockY, s.srStepX, s.srStepY};
}

void uniPutSrState(const UniSrState &v)
{
    UniRunState &s = gUniRun;
    s.srActive = v.active;
    s.srPending = v.pending;
    s.srLiveX = v.liveX;
    s.srLiveY = v.liveY;
    s.srBlockX = v.blockX;
    s.srBlockY = v.blockY;
    s.srStepX = v.stepX;
    s.srStepY = v.stepY;
}

// A node's bytes, with the heap's own header, count under the memory bound while it is
// queued.
constexpr size_t UNI_NESTED_NODE_BYTES = sizeof(UniNestedRef) + 16;

void uniDropNestedRef(UniNestedRef *node)
{
    delete node;
    uniGiveMemory(UNI_NESTED_NODE_BYTES);
}

}  // namespace

void uniNestedOrigin(double x, double y, int32_t *origin)
{
    // Back through the run's rotation and scale, so that the nested points, which the
    // writers scale and turn like any other, land on the flash for every scale and rotation.
    const UniRunState &s = gUniRun;
    double ux = x * s.cosine + y * s.sine;
    double uy = y * s.cosine - x * s.sine;
    const double perGerber = s.userPerGerber != 0.0 ? s.userPerGerber : 1.0;
    origin[0] = uniRoundToInt32(ux / perGerber);
    origin[1] = uniRoundToInt32(uy / perGerber);
}

int uniQueueNestedRef(UniApertureEntry *aperture, const double *position)
{
    if (!uniTakeMemory(UNI_NESTED_NODE_BYTES)) return UNI_MSG_NO_MEMORY;
    UniNestedRef *node = new (std::nothrow) UniNestedRef();
    if (!node) {
        uniGiveMemory(UNI_NESTED_NODE_BYTES);
        return UNI_MSG_NO_MEMORY;
    }
    int32_t origin[2];
    uniNestedOrigin(position[0], position[1], origin);
    node->aperture = aperture;
    node->originX = origin[0];
    node->originY = origin[1];
    node->next = gUniNestedQueue;
    gUniNestedQueue = node;
    return 0;
}

int uniQueueNestedFlash(UniApertureEntry *aperture, const double *position)
{
    const UniRunState &s = gUniRun;
    if (!(s.srActive && !s.clipFlag && (s.srBlockX > 1 || s.srBlockY > 1)))
        return uniQueueNestedRef(aperture, position);
    // Inside a step-and-repeat block the flash is repeated by the block's array reference;
    // its nested drawing is read after the layer, outside the block, so each copy is queued.
    for (int i = 0; i < s.srBlockY; i++) {
        for (int j = 0; j < s.srBlockX; j++) {
            double dx = j * s.srStepX * s.userPerGerber, dy = i * s.srStepY * s.userPerGerber;
            double p[2] = {position[0] + dx * s.cosine - dy * s.sine,
                           position[1] + dx * s.sine + dy * s.cosine};
            if (int r = uniQueueNestedRef(aperture, p)) return r;
        }
    }
    return 0;
}

int32_t uniNestedQueueLength()
{
    int32_t n = 0;
    for (const UniNestedRef *r = gUniNestedQueue; r; r = r->next) n++;
    return n;
}

void uniFreeNestedQueue()
{
    while (gUniNestedQueue) {
        UniNestedRef *next = gUniNestedQueue->next;
        uniDropNestedRef(gUniNestedQueue);
        gUniNestedQueue = next;
    }
}

int uniReadQueuedNestedRefs()
{
    int status = 0;
    while (gUniNestedQueue) {
        UniNestedRef *node = gUniNestedQueue;
        gUniNestedQueue = node->next;
        if (status == 0) {
            const int32_t origin[2] = {node->originX, node->originY};
            gbrSetZeroSuppression(1);
            status = uniReadNestedLayer(node->aperture, origin);
            gbrSetZeroSuppression(gUniRun.zeroSuppression);
        }
        uniDropNestedRef(node);
    }
    return status;
}

int uniReadNestedLayer(UniApertureEntry *aperture, const int32_t *origin)
{
    if (!aperture) return 0;
    UniLayerRef *ref = uniFindLayerRef(aperture->xSize);
    if (!ref || !ref->path) return 0;
    UniRunState &s = gUniRun;
    s.nestedBankOffset = ref->bankOffset;
    if (gbrSaveReaderState() != 0) return 1;

    const UniSrState sr = uniTakeSrState();
    s.srActive = 0;
    // The outer run is kept whole: the nested loop starts a run buffer of its own.
    UniPointBuffer outerPoints;
    std::swap(outerPoints, s.points);
    const int32_t outerRunState = s.runState, outerElementFlag = s.elementFlag;
    auto putBack = [&]() {
        gbrRestoreReaderState();
        uniPutSrState(sr);
        std::swap(outerPoints, s.points);
        s.runState = outerRunState;
        s.elementFlag = outerElementFlag;
    };

    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    std::string path;
    sysResolveListedPath(ref->path, &path);
    int open = gbrOpen(path.c_str(), ref->sectionOffset);
    if (open != 0) {
        uniWarnOpenFailure(open, ref->path);
        gbrClose();
        putBack();
        return open;
    }
    char file[UNI_PATH_SIZE] = "";
    pathSplit(path.c_str(), nullptr, file);
    if (uniShowProgress(nullptr, file, nullptr)) {
        gbrClose();
        putBack();
        return 0;
    }
    s.nested = 1;
    char name[64];
    uniMakeCellName(name, aperture->used - 1, aperture->name);
    int status;
    try {
        status = uniInterpretGerber(origin[0], origin[1], ref->orientation, name);
    } catch (const std::bad_alloc &) {
        status = UNI_MSG_NO_MEMORY;  // the run buffer met the memory bound
    }
    s.nested = 0;
    gbrClose();
    putBack();
    return status;
}
