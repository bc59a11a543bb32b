// trolvane: "<job.hdx>". Reads the job's properties, layer names (record 139) and "$JUMP$"
// with the engine's stream reader, then the GDSII data $JUMP$ names, and writes one RS-274D
// file per layer name: the polygons of that layer number as G36/G37 regions when GBR$LCLFILL
// is 2, else as outlines drawn with the GBR$LINE D-code; inch or mm by GBR$UNIT, the format
// GBR$FMT1.GBR$FMT2, leading zeros left off when GBR$LEAD is 1. The error layer GBR$ERRLYR
// also gets its zero-width paths drawn with the GBR$ERRAPT D-code, which it defines itself as
// the zero-size round aperture of the job's error entry. Each file goes through a temporary
// name.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/stream_writer.h"
#include "engine/kdv_reader.h"
#include "platform/sys/process.h"
#include "siblings/ulmeck/ulmeck.h"

namespace {

struct Job {
    std::map<std::string, int> values;
    std::map<std::string, std::string> texts;
    std::vector<std::pair<int, std::string>> layers;
    int value(const char *name, int fallback) const
    {
        auto it = values.find(name);
        return it == values.end() ? fallback : it->second;
    }
};

bool readJob(const std::string &path, Job &job)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    kdv::GdsReader &r = kdv::gGdsReader;
    kdv::gdsrInit();
    kdv::gdsrOpenFile(f);
    std::string name;
    int open = 0, number = 0;  // 1 property, 2 layer name
    bool ended = false;
    for (;;) {
        int type = kdv::gdsrReadRecord();
        if (type < 0) break;
        if (type == GDS_ENDLIB) {
            ended = true;
            break;
        }
        if (type == GDS_PROPERTY) {
            open = open == 1 ? 0 : 1;
            name.clear();
        } else if (type == GDS_LAYERNAME) {
            open = 2;
        } else if (type == GDS_ENDEL) {
            open = 0;
        } else if (type == GDS_STRING && open == 1) {
            name = r.text;
        } else if (type == GDS_UINTEGER && open) {
            if (open == 1) job.values[name] = r.int16s[0];
            number = r.int16s[0];
        } else if (type == GDS_USTRING && open == 1) {
            job.texts[name] = r.text;
        } else if (type == GDS_USTRING && open == 2) {
            job.layers.push_back({number, r.text});
        }
    }
    fclose(f);
    return ended;
}

struct Format {
    double perDbu;  // output units per database unit
    int integers, decimals;
    bool leadOff;
    std::string number(int32_t v) const
    {
        long long n = std::llround(v * perDbu * std::pow(10.0, decimals));
        char buf[40];
        if (leadOff) snprintf(buf, sizeof buf, "%lld", n);
        else snprintf(buf, sizeof buf, "%s%0*lld", n < 0 ? "-" : "", integers + decimals, n < 0 ? -n : n);
        return buf;
    }
    std::string xy(const ulmeck::Points &p, size_t i, const char *op) const
    {
        return "X" + number(p[i]) + "Y" + number(p[i + 1]) + op + "*\n";
    }
};

bool writeFile(const std::string &path, const std::string &text)
{
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    FILE *f = fdopen(fd, "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = f && fclose(f) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    remove(name.data());
    return false;
}

int run(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: trolvane <job.hdx>\n");
        return 1;
    }
    Job job;
    if (!readJob(argv[1], job) || !job.texts.count("$JUMP$")) {
        fprintf(stderr, "trolvane: cannot read the job %s\n", argv[1]);
        return 2;
    }
    ulmeck::FlatLibrary data;
    data.keepChains = true;
    std::string error;
    std::string top = job.texts.count("$TOPSTR$") ? job.texts["$TOPSTR$"] : "TOP";
    if (!ulmeck::ulmReadGds(job.texts["$JUMP$"], top, data, error)) {
        fprintf(stderr, "trolvane: %s\n", error.c_str());
        return 2;
    }
    const bool mm = job.value("GBR$UNIT", 2) == 4;
    Format format{data.units[1] / (mm ? 0.001 : 0.0254), job.value("GBR$FMT1", 2), job.value("GBR$FMT2", 6),
                  job.value("GBR$LEAD", 1) == 1};
    const bool fill = job.value("GBR$LCLFILL", 0) == 2;
    const int line = job.value("GBR$LINE", 10);
    const int errorLayer = job.value("GBR$ERRLYR", -1), errorDcode = job.value("GBR$ERRAPT", 10);
    for (const auto &[number, path] : job.layers) {
        std::string text = "G04 trolvane layer " + std::to_string(number) + "*\n";
        text += mm ? "G71*\n" : "G70*\n";
        if (!fill) text += "D" + std::to_string(line) + "*\n";
        for (const ulmeck::Points &p : data.on(number)) {
            if (p.size() < 6) continue;
            if (fill) text += "G36*\n";
            text += format.xy(p, 0, "D02");
            for (size_t i = 2; i + 1 < p.size(); i += 2) text += format.xy(p, i, "D01");
            text += format.xy(p, 0, "D01");
            if (fill) text += "G37*\n";
        }
        static const std::vector<ulmeck::Points> none;
        const std::vector<ulmeck::Points> &open = number == errorLayer ? data.chainsOn(number) : none;
        if (!open.empty()) {
            const std::string d = std::to_string(errorDcode);
            text += "%ADD" + d + "C,0.000000*%\nD" + d + "*\n";
        }
        for (const ulmeck::Points &p : open) {
            text += format.xy(p, 0, "D02");
            for (size_t i = 2; i + 1 < p.size(); i += 2) text += format.xy(p, i, "D01");
        }
        text += "M02*\n";
        if (!writeFile(path, text)) {
            fprintf(stderr, "trolvane: cannot write %s\n", path.c_str());
            return 3;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    sysExitProcess(run(argc, argv));
}
