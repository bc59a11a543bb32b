// Aperture list format sniffer: tells the system's own aperture file (code 2) from the
// foreign aperture lists that the aperture generator converts, by counting typical lines.
#pragma once

// Result codes of aptSniffListFormat.
constexpr int APT_SNIFF_UNREADABLE = -1;
constexpr int APT_SNIFF_UNKNOWN = 0;
constexpr int APT_SNIFF_SHAPE_WORDS = 1;
constexpr int APT_SNIFF_OWN = 2;
constexpr int APT_SNIFF_DCODE_SHAPE2 = 3;
constexpr int APT_SNIFF_DCODE_MODE = 4;
constexpr int APT_SNIFF_BRACKET = 5;
constexpr int APT_SNIFF_POSITION_WH = 6;
constexpr int APT_SNIFF_NUMBERED = 7;
constexpr int APT_SNIFF_POSITION_SHAPE = 8;
constexpr int APT_SNIFF_DCODE_STYLE2 = 9;

int aptSniffListFormat(const char *path);
