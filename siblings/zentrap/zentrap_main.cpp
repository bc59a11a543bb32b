// zentrap, the program: reads the command line and the list file, scans each RS-274X file,
// and writes the job file, the aperture file and the macro file (or, for the translation
// engine, its custom shape files) that the viewer's and the engine's loaders read.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/gerber_convert.h"
#include "common/gerber_reader.h"
#include "platform/sys/check.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "siblings/zentrap/zentrap.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_NO_INPUT = 2;
constexpr int EXIT_WRITE = 3;
constexpr size_t TAG_MAX = 28;
constexpr size_t DCPOINTER_MAX = 365;
constexpr size_t LAYERS_WARN = 2047;
constexpr size_t LAYER_VALUE_WARN = 323;
constexpr int EXT_ID_FIRST = 10010;
constexpr int ALIAS_DCODE_MAX = 1009;
constexpr size_t ENGINE_LINE_MAX = 250;
constexpr char CRLF[] = "\r\n";
// Inputs from this size on get their reader pass on a thread beside the scan.
constexpr int64_t FAULT_THREAD_BYTES = 1 << 20;

struct Options {
    std::string firstFile, listFile, aptFile, jobFile;
    double arcRes = 9.0, arcSag = 0.0;
    bool tunitGiven = false;  // engine mode
    std::string tunit;
    bool boolean = false;
};

// One aperture definition as it goes into the aperture file.
struct Definition {
    bool custom = false;
    std::string line;   // value of a standard line
    std::string body;   // outline text of a custom shape
    std::string label;  // "D20 MACRO1"
    bool operator==(const Definition &o) const
    {
        return custom == o.custom && (custom ? body == o.body : line == o.line);
    }
};

// One layer section of the job file.
struct Section {
    int fileIndex;  // into the scanned files
    int part;       // 0: the file itself
};

void message(const char *kind, const std::string &text, const std::string &file)
{
    if (file.empty()) fprintf(stderr, "zentrap: %s: %s\n", kind, text.c_str());
    else fprintf(stderr, "zentrap: %s: %s (%s)\n", kind, text.c_str(), file.c_str());
}
void warning(const std::string &text, const std::string &file = "") { message("warning", text, file); }
void error(const std::string &text, const std::string &file = "") { message("error", text, file); }

std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string absolutePath(const std::string &p)
{
    char buf[4096];
    DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
    if (n == 0 || n >= sizeof buf) return p;
    return buf;
}

std::string lower(std::string s)
{
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::string fileName(const std::string &p)
{
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}
std::string dirName(const std::string &p)
{
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? "." : (s == 0 ? "/" : p.substr(0, s));
}
// The path without the extension of its file name.
std::string stemPath(const std::string &p)
{
    size_t s = p.find_last_of('/');
    size_t d = p.find_last_of('.');
    if (d == std::string::npos || (s != std::string::npos && d < s)) return p;
    return p.substr(0, d);
}

// An input opened for reading, with the size it had then.
struct InputFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int64_t size = 0;
};

bool openInput(const std::string &path, InputFile *in)
{
    in->handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, HANDLE{});
    if (in->handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    in->size = GetFileSizeEx(in->handle, &size) ? int64_t(size.QuadPart) : 0;
    return true;
}

// A file's bytes in memory that is not cleared first (a layer can be tens of megabytes), with
// the NUL after them that the scan reads up to.
class FileBytes {
public:
    std::string_view view() const { return {data_.get(), size_}; }
    void release()
    {
        data_.reset();
        size_ = 0;
    }
    // Reads an opened input to its end, in place to the size it had when opened (what it
    // gained since, after), and closes it.
    bool read(InputFile &in)
    {
        size_t capacity = size_t(std::max<int64_t>(in.size, 0)) + 1;
        data_.reset(new char[capacity]);
        size_ = 0;
        bool ok = true;
        for (;;) {
            char more[65536];
            const bool inPlace = size_ + 1 < capacity;
            DWORD want =
                inPlace ? DWORD(std::min<size_t>(capacity - 1 - size_, 1u << 30)) : DWORD(sizeof more);
            DWORD got = 0;
            if (!ReadFile(in.handle, inPlace ? data_.get() + size_ : more, want, &got, nullptr)) {
                ok = false;
                break;
            }
            if (got == 0) break;
            if (!inPlace) {
                capacity = std::max(capacity * 2, size_ + got + 1);
                std::unique_ptr<char[]> grown(new char[capacity]);
                std::memcpy(grown.get(), data_.get(), size_);
                std::memcpy(grown.get() + size_, more, got);
                data_ = std::move(grown);
            }
            size_ += got;
        }
        if (!ok) size_ = 0;
        data_[size_] = '\0';
        CloseHandle(in.handle);
        in.handle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

bool readWhole(const std::string &path, std::string *data)
{
    InputFile in;
    FileBytes bytes;
    if (!openInput(path, &in) || !bytes.read(in)) return false;
    data->assign(bytes.view());
    return true;
}

bool isOption(const std::string &w)
{
    static const char *const KNOWN[] = {"-job", "-apt", "-lst", "-arcres", "-arcsag", "-tunit", "-bool"};
    for (const char *k : KNOWN)
        if (w == k) return true;
    return false;
}

// Options take the next word; the three path options join words up to the next option,
// since one caller passes its paths unquoted and they arrive split at blanks.
bool parseOptions(const std::vector<std::string> &args, Options *o)
{
    bool optionSeen = false;
    for (size_t i = 0; i < args.size();) {
        const std::string &w = args[i];
        if (!isOption(w)) {
            if (!optionSeen && o->firstFile.empty() && !(w.size() > 1 && w[0] == '-')) o->firstFile = w;
            else warning(w[0] == '-' ? "unknown option " + w : "word ignored: " + w);
            ++i;
            if (w.size() > 1 && w[0] == '-') optionSeen = true;
            continue;
        }
        optionSeen = true;
        ++i;
        if (w == "-bool") {
            o->boolean = true;
            continue;
        }
        if (w == "-job" || w == "-apt" || w == "-lst") {
            std::string v;
            while (i < args.size() && !isOption(args[i])) {
                if (!v.empty()) v += ' ';
                v += args[i++];
            }
            if (v.empty()) {
                error("option " + w + " without a value");
                return false;
            }
            (w == "-job" ? o->jobFile : w == "-apt" ? o->aptFile : o->listFile) = v;
            continue;
        }
        std::string v;
        if (i < args.size() && !isOption(args[i])) v = args[i++];
        if (w == "-tunit") {
            o->tunitGiven = true;
            o->tunit = v;
            continue;
        }
        char *e = nullptr;
        double d = strtod(v.c_str(), &e);
        if (v.empty() || *e || !std::isfinite(d) || d < 0) {
            error("option " + w + " needs a number, not '" + v + "'");
            return false;
        }
        (w == "-arcres" ? o->arcRes : o->arcSag) = d;
    }
    return true;
}

bool isInt(const std::string &s)
{
    if (s.empty()) return false;
    size_t k = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (k == s.size()) return false;
    for (; k < s.size(); ++k)
        if (!isdigit((unsigned char)s[k])) return false;
    return true;
}

// Path of one list line, read from the right since paths may hold commas: "p,n,0" and
// "p,0" give p; any other line is a bare path. Empty when the line is empty.
std::string ztListLinePath(std::string line)
{
    while (!line.empty() &&
           (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    size_t c1 = line.rfind(',');
    if (c1 == std::string::npos || !isInt(line.substr(c1 + 1))) return line;
    std::string head = line.substr(0, c1);
    size_t c2 = head.rfind(',');
    if (c2 != std::string::npos && isInt(head.substr(c2 + 1))) return head.substr(0, c2);
    return head;
}

// The viewer's layer tag: the file name with its last '.' made '_', in upper case; every
// other character a section key cannot carry made '_'.
std::string layerTag(const std::string &path)
{
    std::string t = fileName(path);
    size_t d = t.find_last_of('.');
    if (d != std::string::npos) t[d] = '_';
    for (char &c : t) {
        c = (char)toupper((unsigned char)c);
        if (!isalnum((unsigned char)c) && c != '_') c = '_';
    }
    if (t.size() > TAG_MAX) t.resize(TAG_MAX);
    return t;
}

std::string size7(double v) { return fmt("%.7f", v); }

bool nearMultiple(double v, double base, double step)
{
    double r = std::fmod(v - base, step);
    if (r < 0) r += step;
    return r < 1e-6 || step - r < 1e-6;
}

// A macro whose body is exactly one statement (comments aside).
bool macroBodyIs(const ZtMacro &m, const char *body)
{
    std::vector<std::string> st;
    for (const std::string &s : m.statements)
        if (!s.empty() && s[0] != '0') st.push_back(s);
    return st.size() == 1 && st[0] == body;
}

bool makeDefinition(const ZtFileScan &f, const ZtApertureDef &ad, const ZtArcSettings &arc, bool boolean,
                    Definition *out, std::string *err)
{
    const std::vector<double> &p = ad.params;
    const std::string &t = ad.templateName;
    out->label = fmt("D%d ", ad.dcode) + t;
    if (t == "C" && p.size() == 1) {
        out->line = size7(p[0]) + " d Round " + size7(p[0]) + " " + size7(p[0]);
        return true;
    }
    if (t == "C" && p.size() == 2) {
        out->line = size7(p[0]) + " d Donut " + size7(p[0]) + " " + size7(p[1]);
        return true;
    }
    if ((t == "R" || t == "O") && p.size() == 2) {
        const char *name = t == "O" ? "Oblong" : p[0] == p[1] ? "Square" : "Rect";
        out->line = size7(p[0]) + " d " + name + " " + size7(p[0]) + " " + size7(p[1]);
        return true;
    }
    if (t == "P" && p.size() >= 2 && p.size() <= 3 && (int)p[1] == 8 &&
        nearMultiple(p.size() > 2 ? p[2] : 0.0, 22.5, 45.0)) {
        out->line = size7(p[0]) + " d Octagon " + size7(p[0]) + " " + size7(p[0]);
        return true;
    }
    const ZtMacro *macro = nullptr;
    for (const ZtMacro &m : f.macros)
        if (m.name == t) macro = &m;
    auto at = [&](size_t k) { return k < p.size() ? p[k] : 0.0; };
    if (macro && macroBodyIs(*macro, "7,0,0,$1,$2,$3,$4")) {
        out->line = size7(at(0)) + " d Thermal " + size7(at(0)) + " " + size7(at(1)) + "," + size7(at(2)) +
                    "," + size7(at(3));
        return true;
    }
    if (macro && macroBodyIs(*macro, "6,0,0,$1,$2,$3,2,$4,$5,0")) {
        double x = at(4) / 2;
        out->line = size7(x) + " d Target " + size7(x) + " " + size7(x);
        return true;
    }
    std::vector<ZtContour> outlines;
    if (!ztShapeOutlines(ad, f.macros, arc, boolean, &outlines, err)) return false;
    out->custom = true;
    out->body = ztOutlineText(outlines, f.decDigits);
    return true;
}

struct Output {
    std::string path;
    std::string data;
};

// Not flushed to the disk: every output is derived from the inputs, and what a crash of the
// system could cost, a run makes again; the rename still never shows a half-written file.
bool writeTemp(const Output &o, std::string *temp)
{
    *temp = o.path + ".zt~";
    DeleteFileA(temp->c_str());
    HANDLE h =
        CreateFileA(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, HANDLE{});
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = WriteFile(h, o.data.data(), (DWORD)o.data.size(), &put, nullptr) && put == o.data.size();
    ok = CloseHandle(h) && ok;
    return ok;
}

// Writes every output beside its name and renames them in order; on any failure nothing
// of this run is left.
bool writeOutputs(const std::vector<Output> &outs)
{
    std::vector<std::string> temps;
    bool ok = true;
    for (const Output &o : outs) {
        std::string t;
        bool w = writeTemp(o, &t);
        temps.push_back(t);
        if (!w) {
            error("cannot write", o.path);
            ok = false;
            break;
        }
    }
    size_t renamed = 0;
    if (ok) {
        for (; renamed < outs.size(); ++renamed) {
            if (!MoveFileExA(temps[renamed].c_str(), outs[renamed].path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                error("cannot write", outs[renamed].path);
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        for (const std::string &t : temps) DeleteFileA(t.c_str());
        for (size_t k = 0; k < renamed; ++k) DeleteFileA(outs[k].path.c_str());
    }
    return ok;
}

// Our own numbered files beside the apt: "<stem>_<letter><digits>.gbr".
std::vector<std::string> numberedFiles(const std::string &stem, char letter)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    std::string pattern = stem + "_" + letter + "*.gbr";
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    std::string base = fileName(stem) + "_" + letter;
    do {
        std::string n = fd.cFileName;
        if (n.size() > base.size() + 4 && n.compare(0, base.size(), base) == 0 &&
            n.compare(n.size() - 4, 4, ".gbr") == 0 &&
            isInt(n.substr(base.size(), n.size() - base.size() - 4)))
            names.push_back(dirName(stem) + "/" + n);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

// Removes what an earlier run left under these names, so that a failed run leaves none:
// the job, the apt, the macro file, the custom shape files and the converted copies.
void deleteStale(const std::string &job, const std::string &apt)
{
    DeleteFileA(job.c_str());
    DeleteFileA(apt.c_str());
    std::string stem = stemPath(apt);
    DeleteFileA((stem + ".mac").c_str());
    for (char letter : {'c', 'f'})
        for (const std::string &n : numberedFiles(stem, letter)) DeleteFileA(n.c_str());
}

// The format of the file that the header comes from, as the converter takes it.
GerberCoordFormat coordFormatOf(const ZtFileScan &f)
{
    GerberCoordFormat c;
    c.xInt = f.intDigits;
    c.xDec = f.decDigits;
    c.yInt = f.yIntDigits;
    c.yDec = f.yDecDigits;
    c.omission = f.suppressLeading ? 'L' : f.suppressTrailing ? 'T' : 'D';
    c.absolute = f.absolute;
    c.metric = f.metric;
    return c;
}

// The file that the header comes from: the first that states its format or units.
const ZtFileScan &headFile(const std::vector<ZtFileScan> &files)
{
    for (const ZtFileScan &f : files)
        if (f.hasFormat || f.hasUnits) return f;
    return files[0];
}

// The loaders take the file through a converted copy (see the README).
bool needsCopy(const ZtFileScan &f, const GerberCoordFormat &headFormat)
{
    return !gbrSameCoordFormat(coordFormatOf(f), headFormat) || f.formatChanges || f.imageRotation != 0 ||
           f.includes;
}

// The shared reader's pass over each input (ztReaderFault). The reader is one per process, so
// the passes run one at a time: on a worker thread once startWorker is called, and whatever is
// left when finish is called on the calling thread. A pass that the scan has shown needless
// (skip) is not started, or stopped where it is.
class FaultPasses {
public:
    explicit FaultPasses(const std::vector<std::string> &inputs)
        : inputs_(inputs), faults_(inputs.size()), skip_(new std::atomic<bool>[inputs.size()])
    {
        for (size_t k = 0; k < inputs.size(); ++k) skip_[k] = false;
    }
    ~FaultPasses()
    {
        if (worker_.joinable()) worker_.join();
    }
    FaultPasses(const FaultPasses &) = delete;
    FaultPasses &operator=(const FaultPasses &) = delete;

    void startWorker()
    {
        if (worker_.joinable()) return;
        try {
            worker_ = std::thread([this] { runPasses(); });
        } catch (const std::system_error &) {
            // No thread to be had: finish runs the passes.
        }
    }
    // The pass of input k would find nothing: it finds nothing without running.
    void skip(size_t k) { skip_[k] = true; }
    // Runs the passes not yet taken and waits for the worker's.
    void finish()
    {
        runPasses();
        if (worker_.joinable()) worker_.join();
    }
    const std::string &fault(size_t k) const { return faults_[k]; }

private:
    void runPasses()
    {
        for (;;) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= inputs_.size()) return;
            size_t k = next_++;
            if (skip_[k]) continue;
            std::string fault;
            if (ztReaderFault(inputs_[k], &skip_[k], &fault)) {
                // A pass that ended before its skip came must agree with the scan.
                VELTO_CHECK(!skip_[k] || fault.empty());
                if (!skip_[k]) faults_[k] = fault;
            }
        }
    }

    const std::vector<std::string> &inputs_;
    std::vector<std::string> faults_;
    std::unique_ptr<std::atomic<bool>[]> skip_;
    size_t next_ = 0;
    std::mutex mutex_;
    std::thread worker_;
};

const int COLORS[6][3] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};

// The text with each %IF<file>*% block replaced by that file's text (a relative name is taken
// from the including file's folder), nested includes too, up to MAX_INCLUDE_DEPTH levels and
// MAX_INCLUDES files in all (a file that includes itself many times would otherwise grow
// without bound); the names that could not be read or were past a limit go to *missing.
constexpr int MAX_INCLUDE_DEPTH = 8;
constexpr int MAX_INCLUDES = 256;
std::string expandIncludes(const std::string &text, const std::string &dir, int depth, int *included,
                           std::vector<std::string> *missing)
{
    std::string out;
    for (const GerberTextBlock &b : gbrSplitBlocks(text)) {
        if (!b.param) {
            out += b.text + "*" + CRLF;
            continue;
        }
        if (b.text.compare(0, 2, "AM") == 0 || b.text.find("IF") == std::string::npos) {
            out += "%" + b.text + "%" + CRLF;
            continue;
        }
        for (const std::string &c : gbrParamCommands(b.text)) {
            if (c.compare(0, 2, "IF") != 0) {
                out += "%" + c + "*%" + CRLF;
                continue;
            }
            std::string name = c.substr(2), path, data;
            sysResolveListedPath((name[0] == '/' ? name : dir + "/" + name).c_str(), &path);
            if (depth >= MAX_INCLUDE_DEPTH || *included >= MAX_INCLUDES || !readWhole(path, &data)) {
                missing->push_back(name);
                continue;
            }
            ++*included;
            out += expandIncludes(data, dirName(path), depth + 1, included, missing);
        }
    }
    return out;
}

int run(const std::vector<std::string> &args)
{
    Options o;
    if (!parseOptions(args, &o)) return EXIT_USAGE;

    // Inputs: the list in its order, the first file ahead of it when the list lacks it.
    std::vector<std::string> inputs;
    std::set<std::string> seen;
    auto add = [&](const std::string &raw, bool listed) {
        if (raw.empty()) return;
        std::string p = raw;
        if (listed) sysResolveListedPath(raw.c_str(), &p);
        p = absolutePath(p);
        if (seen.insert(lower(p)).second) inputs.push_back(p);
    };
    std::vector<std::string> listed;
    if (!o.listFile.empty()) {
        std::string data;
        if (!readWhole(o.listFile, &data)) {
            error("cannot read the list file", o.listFile);
        } else {
            size_t p = 0;
            while (p < data.size()) {
                size_t e = data.find('\n', p);
                if (e == std::string::npos) e = data.size();
                std::string path = ztListLinePath(data.substr(p, e - p));
                if (!path.empty()) listed.push_back(path);
                p = e + 1;
            }
        }
    }
    if (!o.firstFile.empty()) {
        std::string first = lower(absolutePath(o.firstFile));
        bool inList = false;
        for (const std::string &l : listed) {
            std::string r = l;
            sysResolveListedPath(l.c_str(), &r);
            if (lower(absolutePath(r)) == first) inList = true;
        }
        if (!inList) add(o.firstFile, false);
    }
    for (const std::string &l : listed) add(l, true);
    if (inputs.empty()) {
        error("no Gerber file given; usage: zentrap FILE [-lst LIST] [-job JOB] [-apt APT] "
              "[-arcres DEG] [-arcsag SAG] [-tunit UNIT] [-bool]");
        return o.listFile.empty() ? EXIT_USAGE : EXIT_NO_INPUT;
    }

    std::string apt = absolutePath(o.aptFile.empty() ? fileName(stemPath(inputs[0])) + ".apt" : o.aptFile);
    std::string job = absolutePath(o.jobFile.empty() ? stemPath(apt) + ".job" : o.jobFile);
    std::string mac = stemPath(apt) + ".mac";
    std::string listAbs = o.listFile.empty() ? "" : lower(absolutePath(o.listFile));
    for (const std::string &out : {apt, job, mac}) {
        if (seen.count(lower(out)) || lower(out) == listAbs) {
            error("an output would replace an input", out);
            return EXIT_USAGE;
        }
    }
    if (lower(apt) == lower(job)) {
        error("the job and the aperture file have the same name", apt);
        return EXIT_USAGE;
    }
    deleteStale(job, apt);

    // Scan. The shared reader's passes go beside the reads and scans; what they found is told
    // after each file's scan warnings, as when they ran one after the other.
    FaultPasses passes(inputs);
    struct Scanned {
        bool read = false, scanned = false;
        FileBytes data;
        std::string err;
        ZtFileScan scan;
    };
    std::vector<Scanned> scans(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        Scanned &s = scans[k];
        InputFile in;
        if (openInput(inputs[k], &in)) {
            // A large file's pass is worth a thread of its own; small ones take less than
            // starting one.
            if (in.size >= FAULT_THREAD_BYTES) passes.startWorker();
            s.read = s.data.read(in);
        }
        s.scan.path = inputs[k];
        s.scanned = s.read && ztScanData(s.data.view(), &s.scan, &s.err);
        if (s.scanned && ztReaderPassNeedless(s.scan)) passes.skip(k);
    }
    std::vector<ZtFileScan> files;
    std::vector<FileBytes> contents;  // each scanned file's bytes
    for (Scanned &s : scans) {
        if (!s.scanned) continue;
        files.push_back(std::move(s.scan));
        contents.push_back(std::move(s.data));
    }
    // The loaders read every layer with the header's format and unit and without an image
    // rotation: a file in another one, one that changes its own, or a rotated one is
    // converted into them, and the job lists the copy. The bytes of the others are not
    // needed again; a large layer's go now, while the reader's pass may still run, rather
    // than on the way out.
    const ZtFileScan *head = files.empty() ? nullptr : &headFile(files);
    const GerberCoordFormat headFormat = head ? coordFormatOf(*head) : GerberCoordFormat{};
    for (size_t fi = 0; fi < files.size(); ++fi)
        if (!needsCopy(files[fi], headFormat)) contents[fi].release();
    passes.finish();
    for (size_t k = 0, fi = 0; k < inputs.size(); ++k) {
        const Scanned &s = scans[k];
        const std::string &in = inputs[k];
        if (!s.read) {
            warning("cannot read the file; left out", in);
            continue;
        }
        if (!s.scanned) {
            error(s.err + "; left out", in);
            continue;
        }
        for (const std::string &w : files[fi++].warnings) warning(w, in);
        if (!passes.fault(k).empty()) warning(passes.fault(k), in);
    }
    scans.clear();
    if (files.empty()) {
        error("no input file could be read");
        return EXIT_NO_INPUT;
    }

    std::vector<Output> copies;
    const std::string headPath = head->path;
    for (size_t fi = 0; fi < files.size(); ++fi) {
        ZtFileScan &f = files[fi];
        if (!needsCopy(f, headFormat)) continue;
        const bool sameFormat = gbrSameCoordFormat(coordFormatOf(f), headFormat);
        std::vector<std::string> missing;
        int included = 0;
        std::string text(contents[fi].view());
        if (f.includes) text = expandIncludes(text, dirName(f.path), 0, &included, &missing);
        for (const std::string &m : missing)
            warning("the included file " + m +
                        " cannot be read, or is nested or repeated too often; left out",
                    f.path);
        GerberConversion converted = gbrConvertFormat(text, headFormat, CRLF, f.imageRotation);
        std::string copy = stemPath(apt) + "_f" + std::to_string(fi + 1) + ".gbr";
        if (seen.count(lower(copy))) {
            error("the converted copy would replace an input", copy);
            return EXIT_USAGE;
        }
        ZtFileScan scanned;
        scanned.path = copy;
        scanned.source = f.path;
        std::string err;
        if (!ztScanData(converted.text, &scanned, &err)) {
            error("the converted copy cannot be read: " + err, f.path);
            return EXIT_WRITE;
        }
        if (converted.beyondFormat > 0)
            warning(fmt("%d coordinates do not fit format %d.%d", converted.beyondFormat, head->intDigits,
                        head->decDigits),
                    f.path);
        if (converted.unrotatedRepeats > 0)
            warning(
                fmt("%d step-and-repeat blocks are not rotated with the image", converted.unrotatedRepeats),
                f.path);
        if (!sameFormat)
            warning("format or units differ from " + headPath + "; converted into " + copy, f.path);
        copies.push_back({copy, converted.text});
        f = std::move(scanned);
    }
    if (head->intDigits > 6 || head->decDigits > 7 || head->intDigits + head->decDigits > 9)
        warning(fmt("format %d.%d is beyond what the viewer reads", head->intDigits, head->decDigits),
                head->path);
    ZtArcSettings arc{o.arcRes, o.arcSag};

    // Sections: each file, then its members.
    std::vector<Section> sections;
    std::vector<int> firstSection(files.size());
    for (size_t fi = 0; fi < files.size(); ++fi) {
        firstSection[fi] = (int)sections.size();
        for (size_t pi = 0; pi < files[fi].parts.size(); ++pi) sections.push_back({(int)fi, (int)pi});
    }
    if (sections.size() > 1024) warning("more than 1024 layers; the loaders read the first 1024");

    // Definitions per D-code, in file order then definition order.
    struct Use {
        int fileIndex;
        int64_t offset;
        Definition def;
    };
    std::map<int, std::vector<Use>> uses;
    for (size_t fi = 0; fi < files.size(); ++fi) {
        for (const ZtApertureDef &ad : files[fi].apertures) {
            Definition d;
            std::string err;
            if (!makeDefinition(files[fi], ad, arc, o.boolean, &d, &err)) {
                warning(err + "; D" + std::to_string(ad.dcode) + " left undefined", files[fi].path);
                continue;
            }
            uses[ad.dcode].push_back({(int)fi, ad.offset, d});
        }
    }

    // The definition each layer node of a file sees: a file's own node its first one, a
    // member the last one made before the member ends (a member's own redefinition wins).
    struct NodeUse {
        int fileIndex;
        int section;
        const Definition *def;
    };
    auto nodeUses = [&](const std::vector<Use> &list) {
        std::vector<NodeUse> out;
        for (size_t k = 0; k < list.size(); ++k) {
            if (k > 0 && list[k - 1].fileIndex == list[k].fileIndex) continue;
            int fi = list[k].fileIndex;
            out.push_back({fi, firstSection[fi], &list[k].def});
            const ZtFileScan &f = files[fi];
            for (size_t pi = 1; pi < f.parts.size(); ++pi) {
                int64_t end = pi + 1 < f.parts.size() ? f.parts[pi + 1].offset : INT64_MAX;
                const Definition *d = &list[k].def;
                for (size_t q = k; q < list.size() && list[q].fileIndex == fi; ++q)
                    if (list[q].offset < end) d = &list[q].def;
                out.push_back({fi, firstSection[fi] + (int)pi, d});
            }
        }
        return out;
    };

    const bool engine = o.tunitGiven;
    std::string macText = "G04 zentrap macro file*\r\nM02*\r\n";
    std::map<std::string, size_t> macOffsets;
    std::vector<Output> shapeFiles;
    std::map<std::string, std::string> shapeNames;
    // The value of a line for one definition: standard as it is; a custom shape goes into
    // the macro file (viewer) or its own Gerber file (engine), shared when equal.
    auto lineOf = [&](const Definition &d) -> std::string {
        if (!d.custom) return d.line;
        if (engine) {
            auto it = shapeNames.find(d.body);
            if (it == shapeNames.end()) {
                std::string path = stemPath(apt) + "_c" + std::to_string(shapeFiles.size() + 1) + ".gbr";
                shapeFiles.push_back({path, "G04 " + d.label + "*\r\n" + d.body + "M02*\r\n"});
                it = shapeNames.emplace(d.body, fileName(path)).first;
            }
            return "0.0000000 d Custom " + it->second + " 0";
        }
        auto it = macOffsets.find(d.body);
        if (it == macOffsets.end()) {
            it = macOffsets.emplace(d.body, macText.size()).first;
            macText += "G04 " + d.label + "*\r\n" + d.body + "M02*\r\n";
        }
        return "0.0000000 d Custom @" + std::to_string(it->second) + " 0";
    };

    std::map<int, std::string> plain;     // D10..D9999
    std::map<int, std::string> extended;  // D10002 and up
    std::vector<std::pair<int, std::string>> aliases;
    extended[10002] = "0.0000000 d Poex";
    extended[10003] = "0.0000000 d Poin";
    std::vector<Definition> extDefs;  // id EXT_ID_FIRST + k
    for (auto &[code, list] : uses) {
        bool allEqual = true;
        for (const Use &u : list) allEqual = allEqual && u.def == list[0].def;
        if (allEqual) {
            plain[code] = lineOf(list[0].def);
            continue;
        }
        if (engine) {
            if (code > ALIAS_DCODE_MAX) {
                warning(
                    fmt("D%d is defined differently per layer; above D%d only the first definition is kept",
                        code, ALIAS_DCODE_MAX));
                plain[code] = lineOf(list[0].def);
                continue;
            }
            // The engine reads A<D + (k+1)*1000> as D-code D of the layer at list position k:
            // its alias base starts at 1000 and grows by 1000 per layer.
            plain[code] = "0.0000000 d Custom -";
            // Its base grows only where a new file begins, so every part of a file gets the
            // file's first definition: a later one in the same file is not drawn.
            for (size_t k = 1; k < list.size(); ++k)
                if (list[k].fileIndex == list[k - 1].fileIndex && !(list[k].def == list[k - 1].def))
                    warning(fmt("D%d is defined again inside the file; the engine draws all of the file with "
                                "its first definition",
                                code),
                            files[list[k].fileIndex].path);
            for (const NodeUse &nu : nodeUses(list))
                aliases.push_back({code + (nu.section + 1) * 1000, lineOf(*nu.def)});
            continue;
        }
        // Items: each distinct definition of a file under the file's section, in order;
        // then each member's section with the definition in effect where it begins.
        std::string items;
        bool full = false;
        auto addItem = [&](int section, const Definition &def) {
            size_t k = 0;
            while (k < extDefs.size() && !(extDefs[k] == def)) ++k;
            if (k == extDefs.size()) {
                extDefs.push_back(def);
                extended[EXT_ID_FIRST + (int)k] = lineOf(def);
            }
            std::string item = fmt("%d,%d;", section + 1, EXT_ID_FIRST + (int)k);
            if (full || items.size() + item.size() > DCPOINTER_MAX) {
                if (!full) warning(fmt("the layer list of D%d is too long; later definitions dropped", code));
                full = true;
                return;
            }
            items += item;
        };
        std::vector<Definition> inFile;
        for (size_t k = 0; k < list.size(); ++k) {
            const Use &u = list[k];
            if (k == 0 || list[k - 1].fileIndex != u.fileIndex) inFile.clear();
            bool dup = false;
            for (const Definition &d : inFile) dup = dup || d == u.def;
            if (!dup) {
                inFile.push_back(u.def);
                addItem(firstSection[u.fileIndex], u.def);
            }
            if (k + 1 == list.size() || list[k + 1].fileIndex != u.fileIndex) {
                for (const NodeUse &nu : nodeUses(list))
                    if (nu.fileIndex == u.fileIndex && nu.section != firstSection[u.fileIndex])
                        addItem(nu.section, *nu.def);
            }
        }
        plain[code] = "0.0000000 d DCPointer " + items;
    }

    // Aperture file.
    std::string a;
    auto line = [&](const std::string &s) { a += s + CRLF; };
    line(std::string("APTUNITS ") + (head->metric ? "mm" : "inch"));
    line(fmt("FORMAT %d.%d", head->intDigits, head->decDigits));
    if (head->suppressLeading) line("SUPPRESS LEADING");
    else if (head->suppressTrailing) line("SUPPRESS TRAILING");
    line(fmt("ARCRES %.6f", o.arcRes));
    line(fmt("ARCSAG %.6f", o.arcSag));
    line("CIRANG 360");
    line(std::string("ABSOLUTE ") + (head->absolute ? "on" : "off"));
    line("FLASH on");
    if (!engine) line("MACFILE " + mac);
    line("TUNIT " + (!o.tunit.empty() ? o.tunit : std::string(head->metric ? "mm" : "inch")));
    for (auto &[id, v] : extended) line(fmt("D%d ", id) + v);
    if (engine) {
        line("CUSTOMDIR " + dirName(apt));
        std::sort(aliases.begin(), aliases.end());
        for (auto &[k, v] : aliases) line(fmt("A%d ", k) + v);
    }
    for (auto &[code, v] : plain) line(fmt("D%d ", code) + v);

    // Job file.
    std::string layers;
    for (size_t s = 0; s < sections.size(); ++s) layers += (s ? ",layer" : "layer") + std::to_string(s + 1);
    if (layers.size() > LAYERS_WARN) warning("the layer list is longer than the engine reads");
    if (mac.size() >= MAX_PATH && !engine)
        warning("the macro file path is longer than the viewer keeps", mac);
    std::string j = "[General]\r\nlayers=" + layers + "\r\naptfile=" + apt + "\r\ngbrformat=RS274X\r\n";
    std::set<std::string> tagsUsed;
    for (size_t s = 0; s < sections.size(); ++s) {
        const ZtFileScan &f = files[sections[s].fileIndex];
        const ZtPart &part = f.parts[sections[s].part];
        std::string tag = layerTag(f.source.empty() ? f.path : f.source);
        int n = (int)s + 1;
        // A member, or a tag that several files share, gets its section number.
        if (sections[s].part > 0 || tagsUsed.count(tag)) tag += "_" + std::to_string(n);
        tagsUsed.insert(tag);
        std::string value = tag + ",";
        if (sections[s].part == 0) value += f.path;
        else value += fmt("@<%d>:%lld", firstSection[sections[s].fileIndex] + 1, (long long)part.offset);
        if (value.size() > LAYER_VALUE_WARN)
            warning("the layer path is longer than the viewer reads", f.path);
        const char *pol = "Paint";
        if (sections[s].part == 0 && f.negative) pol = "Negative";
        else if (part.clear != f.negative) pol = "Scratch";
        const int *c = COLORS[sections[s].fileIndex % 6];
        j += fmt("\r\n[layer%d]\r\n", n) + "layer=" + value + CRLF +
             fmt("veltolopt=ON,%s,%d,%d,%d\r\n", pol, c[0], c[1], c[2]);
    }

    // The engine reads lines of up to 256 bytes.
    for (size_t p = 0, e; engine && p < a.size(); p = e + 2) {
        e = a.find(CRLF, p);
        if (e == std::string::npos) break;
        if (e - p > ENGINE_LINE_MAX) {
            warning("an aperture file line is longer than the engine reads: " + a.substr(p, 40) + "...");
            break;
        }
    }
    std::vector<Output> outs = copies;
    outs.insert(outs.end(), shapeFiles.begin(), shapeFiles.end());
    if (!engine) outs.push_back({mac, macText});
    outs.push_back({apt, a});
    outs.push_back({job, j});
    if (!writeOutputs(outs)) return EXIT_WRITE;
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    sysExitProcess(run(args));
}
