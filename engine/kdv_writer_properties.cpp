// KDV writer: the extension records the translation writes (properties, aperture attribute
// entries, layer information, merge groups and the colour).
#include <cmath>
#include <cstdint>

#include "engine/kdv_writer.h"
#include "engine/kdv_writer_internal.h"

namespace kdv {

// Builds each extension element as a run of records in a fixed order, OR-ing the results together,
// so writing goes on after a failed record and a nonzero return means that at least one failed.
// With no library open, nothing is written and the result is 1. Attribute, layer and merge entries
// close with gdsEndElement, while a property sits between two GDS_PROPERTY records and is then
// marked complete. The colour travels as an ordinary property of kind 1.
int gdsWriteProperty(const char *name, int kind, void *value)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_PROPERTY);
    r |= int16Record(GDS_PROPATTR, kind);
    r |= textRecord(GDS_STRING, name, KDV_MAX_NAME);
    switch (kind) {
    case 0:
        r |= textRecord(GDS_USTRING, (const char *)value, KDV_MAX_NAME);
        break;
    case 1:
        r |= int16Record(GDS_UINTEGER, *(const int16_t *)value);
        break;
    case 2: {
        double *d = (double *)value;
        // A magnitude under 1e-20 is written as exact zero. The caller's own double is changed
        // too, so the value must be writable for kind 2.
        if (std::fabs(*d) < 1e-20) *d = 0.0;
        r |= realsRecord(GDS_MAG, d, 1);
        break;
    }
    default:
        r |= int32Record(GDS_INT32VALUES, GDS_DT_INT32, (const int32_t *)value, 1);
        break;
    }
    r |= bareRecord(GDS_PROPERTY);
    gdsMarkComplete();
    return r;
}

int gdsWriteAttributeEntry(int number, const char *text, int flags, int value16, double real1, double real2,
                           double real3, int datatype, double real4)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_ATTRENTRY);
    r |= int16Record(GDS_UINTEGER, number);
    r |= textRecord(GDS_USTRING, text, KDV_MAX_NAME);
    r |= int16Record(GDS_ELFLAGS, flags, GDS_DT_BITARRAY);
    r |= int16Record(GDS_PATHTYPE, value16);
    r |= int16Record(GDS_DATATYPE, datatype);
    double reals[4] = {real1, real2, real3, real4};
    r |= realsRecord(GDS_MAG, reals, 4);
    r |= gdsEndElement();
    return r;
}

int gdsWriteLayerInfo(int layer, int value16, int colour, const char *name)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_LAYERINFO);
    r |= int16Record(GDS_LAYER, layer);
    r |= int16Record(GDS_PATHTYPE, value16);
    r |= int16Record(GDS_UINTEGER, colour);
    r |= textRecord(GDS_USTRING, name, KDV_MAX_NAME);
    r |= gdsEndElement();
    return r;
}

int gdsWriteMergeGroup(int group, const int16_t *row, int count)
{
    // At the limit, 32000 values make 64000 bytes, or 64004 with the four bytes in front of them,
    // which still fits an unsigned 16-bit length.
    if (!libraryOpen() || count < 0 || count > 32000) return 1;
    int r = bareRecord(KDV_MERGEGROUP);
    r |= int16Record(GDS_UINTEGER, group);
    uint8_t *p = gRecord + 4;
    for (int i = 0; i < count; i++) putLe16(row[i], p + 2 * i);
    r |= appendRecord(GDS_USTRING, GDS_DT_ASCII, p, 2 * (size_t)count);
    r |= gdsEndElement();
    return r;
}

int gdsSetColor(int colour)
{
    // The colour is remembered even when no library is open and the write returns 1. The record
    // itself carries a 16-bit copy.
    gGdsWriter.colour = colour;
    int16_t c = (int16_t)colour;
    return gdsWriteProperty("SETCOLOR", 1, &c);
}

}  // namespace kdv
