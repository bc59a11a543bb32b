// Reads a plot stream back for the plot tests: its properties and elements in file order, as
// items that a test looks into and as one line per item for the golden texts. Built on the
// test-side stream reader, so the bytes are checked against the format, not the writer.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/stream_dump.h"

namespace plottest {

struct Item {
    std::string kind;  // PROP, BOUNDARY, PATH, CIRCLE, ARC, STR, UNITS
    std::string name;  // of a property or structure
    double value = 0;  // of a property
    int layer = -1, datatype = -1, pathtype = -1;
    int32_t width = -1;
    double radius = 0;  // database units
    std::vector<double> angles;
    std::vector<std::vector<int32_t>> lists;  // the point lists of the element
    int attribute = 0;
    bool inStructure = false;
    // Number of points of the first list.
    size_t points() const { return lists.empty() ? 0 : lists[0].size() / 2; }
};

struct Plot {
    bool ok = false;
    double userPerDbu = 0, metresPerDbu = 0;
    std::vector<Item> items;
    // The items of a kind (a property's name too), in file order.
    std::vector<Item> all(const std::string &kind, const std::string &name = "") const
    {
        std::vector<Item> out;
        for (const Item &i : items)
            if (i.kind == kind && (name.empty() || i.name == name)) out.push_back(i);
        return out;
    }
    double property(const std::string &name, double missing = -12345) const
    {
        for (const Item &i : items)
            if (i.kind == "PROP" && i.name == name) return i.value;
        return missing;
    }
    bool has(const std::string &name) const { return property(name) != -12345; }
};

inline Plot readPlot(const std::string &path)
{
    Plot plot;
    StreamParse p = streamParse(streamReadFile(path));
    if (!p.ok) return plot;
    Item current;
    bool inElement = false, inStructure = false;
    for (size_t i = 0; i < p.records.size(); ++i) {
        const StreamRecord &r = p.records[i];
        const std::string name = streamRecordName(r.type);
        if (r.type == 3) {
            std::vector<double> u = streamReals(r);
            if (u.size() == 2) plot.userPerDbu = u[0], plot.metresPerDbu = u[1];
        } else if (r.type == 5) {
            inStructure = true;
        } else if (r.type == 6) {
            Item s;
            s.kind = "STR";
            s.name = streamText(r);
            s.inStructure = true;
            plot.items.push_back(s);
        } else if (r.type == 7) {
            inStructure = false;
        } else if (r.type == 132 && !inElement && i + 3 < p.records.size()) {
            Item prop;
            prop.kind = "PROP";
            prop.name = streamText(p.records[i + 2]);
            const StreamRecord &v = p.records[i + 3];
            if (v.dataType == 2) prop.value = streamInt16s(v).at(0);
            else if (v.dataType == 3) prop.value = streamInt32s(v).at(0);
            else if (v.dataType == 5) prop.value = streamReals(v).at(0);
            prop.inStructure = inStructure;
            plot.items.push_back(prop);
            i += 4;
        } else if (r.type == 8 || r.type == 9 || r.type == 128 || r.type == 129) {
            current = Item{};
            current.kind = name;
            current.inStructure = inStructure;
            inElement = true;
        } else if (inElement) {
            switch (r.type) {
            case 13:
                current.layer = streamInt16s(r).at(0);
                break;
            case 14:
                current.datatype = streamInt16s(r).at(0);
                break;
            case 33:
                current.pathtype = streamInt16s(r).at(0);
                break;
            case 15:
                current.width = streamInt32s(r).at(0);
                break;
            case 27:
                current.radius = streamReals(r).at(0) / plot.userPerDbu;
                break;
            case 28:
                current.angles.push_back(streamReals(r).at(0));
                break;
            case 16:
            case 140:
            case 141:
                current.lists.push_back(streamPoints(r));
                break;
            case 43:
                current.attribute = streamInt16s(r).at(0);
                break;
            case 17:
                plot.items.push_back(current);
                inElement = false;
                break;
            default:
                break;
            }
        }
    }
    plot.ok = true;
    return plot;
}

inline std::string number(double v)
{
    char b[64];
    if (std::fabs(v - std::round(v)) < 1e-6) std::snprintf(b, sizeof b, "%.0f", std::round(v));
    else std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// One line per item: "PROP NAME value", "STR TOP", and the elements with their fields.
inline std::string text(const Plot &plot)
{
    std::string out =
        "UNITS " + number(plot.userPerDbu * 1e9) + "e-9 " + number(plot.metresPerDbu * 1e12) + "e-12\n";
    for (const Item &i : plot.items) {
        std::string line = i.kind;
        if (i.kind == "PROP") {
            line += " " + i.name + " " + number(i.value);
        } else if (i.kind == "STR") {
            line += " " + i.name;
        } else {
            line += " L" + std::to_string(i.layer);
            if (i.datatype >= 0) line += " D" + std::to_string(i.datatype);
            if (i.pathtype >= 0) line += " T" + std::to_string(i.pathtype);
            if (i.width >= 0) line += " W" + std::to_string(i.width);
            if (i.kind == "CIRCLE" || i.kind == "ARC") line += " r" + number(i.radius);
            for (double a : i.angles) line += " a" + number(a);
            if (i.attribute) line += " attr" + std::to_string(i.attribute);
            for (const auto &list : i.lists) {
                line += " ";
                for (size_t k = 0; k + 1 < list.size(); k += 2)
                    line += "(" + std::to_string(list[k]) + "," + std::to_string(list[k + 1]) + ")";
            }
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace plottest
