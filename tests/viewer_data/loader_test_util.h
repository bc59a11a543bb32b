// Aperture state shared by the tests and benchmarks of the data model: the loader's
// aperture-file settings for plain D-code files, and the aperture tables closed after a test.
#pragma once

#include <cstdio>

#include "viewer/data/aperture_table.h"
#include "viewer/data/keyword_db.h"

namespace datatest {

// Format 2.4, leading zeros suppressed, absolute inch coordinates, arcs in 9 degree steps over
// a full circle, no macro file.
inline void setPlainApertureFormat()
{
    std::snprintf(gAptFormat, sizeof gAptFormat, "2.4");
    std::snprintf(gAptSuppressLeading, sizeof gAptSuppressLeading, "on");
    gAptSuppressTrailing[0] = 0;
    std::snprintf(gAptArcRes, sizeof gAptArcRes, "9.0");
    std::snprintf(gAptCirAng, sizeof gAptCirAng, "360");
    std::snprintf(gAptAbsolute, sizeof gAptAbsolute, "on");
    std::snprintf(gAptUnits, sizeof gAptUnits, "inch");
    gAptMacFile[0] = 0;
}

// Frees the aperture tables and closes their database, leaving no file state behind.
inline void closeApertureTables()
{
    aptFreeTables();
    aptClearTables();
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
    gAptFileState = 0;
    gAptFileChanged = 0;
    gAptExtendedPending = 0;
}

}  // namespace datatest
