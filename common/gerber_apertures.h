// Aperture macros of the system's own RS-274X output, shared by every writer that turns an
// aperture table into RS-274X definitions: a target is a moire (primitive 6), a thermal is
// primitive 7.
#pragma once

constexpr const char *GBR_TARGET_MACRO = "HVNTargetMac";
constexpr const char *GBR_TARGET_MACRO_BODY = "6,0,0,$1,$2,$3,2,$4,$5,0";
constexpr const char *GBR_THERMAL_MACRO = "HVNThermalMac";
constexpr const char *GBR_THERMAL_MACRO_BODY = "7,0,0,$1,$2,$3,$4";
constexpr int GBR_TARGET_MACRO_PARAMS = 5;

// The target macro's parameters for a target of size x: ring outer diameter, ring thickness,
// gap, cross-hair thickness and length, the rings a twentieth of x thick.
inline void gbrTargetMacroParams(double x, double out[GBR_TARGET_MACRO_PARAMS])
{
    const double c = x / 20;
    out[0] = x + c / 2;
    out[1] = c;
    out[2] = ((x - c / 2) - (c / 2 + 0.65 * x)) / 2;
    out[3] = c;
    out[4] = 2 * x;
}
