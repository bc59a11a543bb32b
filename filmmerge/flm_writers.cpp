// Film writers: RS-274D films joined by the concatenation library, RS-274X films written part
// by part through the RS-274X film writer and then joined, MDA films written as part chains.
// The libraries are loaded from the program directory for one run and freed after it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/app_services.h"
#include "common/helpers.h"
#include "filmmerge/flm_job.h"
#include "filmmerge/flm_paths.h"
#include "filmmerge/flm_scan.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"

namespace {

using MolvekMain = int32_t (*)(int32_t, int32_t, char **);
using WriterOpen = int32_t (*)(int32_t, const char *, const char *, const char *, const char *, const char *,
                               int32_t);
using QuandrelWritePart = int32_t (*)(const char *, const char *, int32_t, int32_t, char *, int32_t, int32_t);
using WriterNoArgs = int32_t (*)();
using WriterIntArg = int32_t (*)(int32_t);
using BrisnetWritePart = int32_t (*)(const char *, const char *, const char *, int32_t, int32_t, int32_t,
                                     char *, int32_t, int32_t, int32_t *);

// Both film writers, quandrel and brisnet, get this path in their open call.
const char *WRITER_SETTINGS = "C:\\PELLIX.INI";
// These codes are what the Write methods return after resultBox has told the user; 0 means
// success, and 1 means that a writer library could not be loaded, which has been shown already.
constexpr int FLM_NO_FILM = 107;
constexpr int FLM_WRITE_ERROR = 108;

// Gives a bare file name without a directory; callers join outputDir where they need a path. Film
// "top.gbr" at position 3 becomes "top.P03", or "top.S03" for a scratch part, so the position
// keeps the parts of one film apart.
std::string partName(const std::string &film, bool scratch, int position)
{
    char ext[16];
    std::snprintf(ext, sizeof ext, ".%c%02d", scratch ? 'S' : 'P', position);
    return flmReplaceExt(flmNameOf(film), ext);
}

// Reads the thread's last error, so it must be called before anything else that could change it.
void showSystemError(const std::string &caption)
{
    MessageBoxA(HWND(), sysErrorText(GetLastError()), caption.c_str(), MB_OK | MB_ICONERROR);
}

// Hands its argument back so that a caller can report and return in one statement; any code but
// FLM_NO_FILM gets the write error text.
int resultBox(int result)
{
    MessageBoxA(HWND(),
                result == FLM_NO_FILM ? "No film is generated" : "Error occurs when writing merge file.", "",
                MB_OK | MB_ICONERROR);
    return result;
}

// An index out of range gives an empty path instead of reading past the vector. The result is a
// reference into gMergeState and holds only while inputPaths is not changed.
const std::string &inputPath(int index)
{
    static const std::string none;
    return index >= 0 && index < static_cast<int>(gMergeState.inputPaths.size())
               ? gMergeState.inputPaths[index]
               : none;
}

// Compares the text first, then asks the file system, which also finds one file under two
// spellings or through a link. An error, as when neither file exists, counts as different.
bool sameFile(const std::string &a, const std::string &b)
{
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// A film written over one of its own inputs would destroy the data it is made of.
bool filmOverwritesInput(const CFilmJob &job, const FilmRecord &film)
{
    std::string path = job.FilmPath(film);
    for (int index : film.inputs)
        if (sameFile(path, inputPath(index))) return true;
    return false;
}

// Lets a job whose films are all empty end with FLM_NO_FILM instead of passing for a success that
// wrote nothing.
bool anyFilmWithInputs(const CFilmJob &job)
{
    for (int i = 0; i < job.FilmCount(); i++)
        if (!job.films[i].inputs.empty()) return true;
    return false;
}

// After a successful load the caller owns module and has to free it; the procs keep the order of
// the ordinals asked for and are valid only until then.
struct LoadedWriter {
    HMODULE module;
    FARPROC procs[3];
    std::string path;
};

// 1 loaded; 0 (module freed, system error shown) otherwise.
int loadFilmWriter(const char *name, LoadedWriter *w, const int ordinals[3])
{
    // A bare name is looked for in the program directory; a name with a directory is used as
    // given.
    w->path = flmDirOf(name).empty() ? flmJoinPath(flmProgramDir(), name) : std::string(name);
    w->module = LoadLibraryA(w->path.c_str());
    if (!w->module) {
        showSystemError(w->path);
        return 0;
    }
    for (int k = 0; k < 3; k++) {
        w->procs[k] = GetProcAddress(w->module, MAKEINTRESOURCEA(ordinals[k]));
        if (!w->procs[k]) {
            // FreeLibrary may change the last error, so the reason for the failed lookup is saved
            // across it and put back for showSystemError.
            DWORD err = GetLastError();
            FreeLibrary(w->module);
            SetLastError(err);
            w->module = HMODULE();
            showSystemError(w->path);
            return 0;
        }
    }
    return 1;
}

}  // namespace

// Starts the list that ConcatenateList hands to the library: the first line is the film to make,
// the following ones its inputs. Only one list can be open at a time; a second call gives 0 until
// the first list is closed.
int CFilmJob::OpenListFile(const std::string &firstLine)
{
    if (listStream) return 0;
    // The list is made in the output directory.
    std::string saved = gWorkDir;
    // pathCreateTempFile takes no directory, so the process-wide gWorkDir is switched for this one
    // call. It is put back before the result is looked at, so a failure does not leave it changed.
    std::snprintf(gWorkDir, sizeof gWorkDir, "%s", outputDir.c_str());
    char name[APP_PATH_MAX + 16];
    char *made = pathCreateTempFile(name);
    std::snprintf(gWorkDir, sizeof gWorkDir, "%s", saved.c_str());
    if (!made) return 0;
    listPath = name;
    listStream = fsOpen(listPath.c_str(), "w");
    if (!listStream) {
        // The temporary file already exists at this point and would otherwise be left behind.
        DeleteFileA(listPath.c_str());
        return 0;
    }
    return AddListLine(firstLine);
}

// 1 when the line was written, 0 when no list is open or the write failed.
int CFilmJob::AddListLine(const std::string &text)
{
    if (!listStream) return 0;
    return fsWriteString(listStream, (text + "\r\n").c_str()) >= 0;
}

// Uses up the list: once one was open, each way out leaves listStream null and the list file
// deleted, so the next film can start its own. The library reports success as 0, this method as 1.
int CFilmJob::ConcatenateList()
{
    if (!listStream) return 0;
    // Closing comes before the library reads the file by name, since buffered lines might not be
    // on disk yet. A failed close may mean a cut list; the library is then not called and the
    // result is 0.
    bool closed = fsClose(listStream) == 0;
    listStream = nullptr;
    std::string libPath = flmJoinPath(flmProgramDir(), "molvek.dll");
    HMODULE module = LoadLibraryA(libPath.c_str());
    if (!module) {
        showSystemError(libPath);
        DeleteFileA(listPath.c_str());
        return 0;
    }
    auto entry = reinterpret_cast<MolvekMain>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    if (!entry) {
        showSystemError(libPath);
        DeleteFileA(listPath.c_str());
        FreeLibrary(module);
        return 0;
    }
    std::string flag = "-f";
    // Laid out like a program's arguments: the library's path, "-f" and the list's path make a
    // count of 3, with a null after them. The strings are local variables because the entry takes
    // writable char pointers.
    char *argv[] = {libPath.data(), flag.data(), listPath.data(), nullptr};
    int32_t rc = closed ? entry(0, 3, argv) : -1;
    DeleteFileA(listPath.c_str());
    FreeLibrary(module);
    return rc == 0;
}

// Joins the inputs of one film after another, in their stored order, and stops at the first film
// that fails. Films without inputs are passed over.
int CFilmJob::WriteRs274dFilms()
{
    if (!anyFilmWithInputs(*this)) return resultBox(FLM_NO_FILM);
    for (int i = 0; i < FilmCount(); i++) {
        const FilmRecord &film = films[i];
        if (film.inputs.empty()) continue;
        // The overwrite check has to come before the library runs, because afterwards the input
        // would be lost.
        if (filmOverwritesInput(*this, film) || !OpenListFile(FilmPath(film)))
            return resultBox(FLM_WRITE_ERROR);
        bool ok = true;
        for (int index : film.inputs) ok = ok && AddListLine(inputPath(index));
        if (!ok) {
            // An incomplete list must not reach ConcatenateList, which would join a film with
            // inputs missing, so it is closed and deleted here.
            fsClose(listStream);
            listStream = nullptr;
            DeleteFileA(listPath.c_str());
            return resultBox(FLM_WRITE_ERROR);
        }
        if (!ConcatenateList()) return resultBox(FLM_WRITE_ERROR);
    }
    return 0;
}

// Writes each input as a part file of its own, joins the parts through the list as
// WriteRs274dFilms does with its inputs, then deletes them. When the inputs are RS-274X, a second
// set of entry points sets the mode for reading them.
int CFilmJob::WriteRs274xFilms()
{
    static const int MAIN_ORDINALS[3] = {1, 2, 3};
    static const int RS274X_ORDINALS[3] = {5, 6, 7};
    LoadedWriter w{}, x{};
    if (!loadFilmWriter("quandrel", &w, MAIN_ORDINALS)) return 1;
    const bool rs274xInputs = gFilmInputs.format == FLM_FORMAT_RS274X;
    // The same library is loaded a second time for the other ordinals; each load has its own
    // handle and is freed on its own.
    if (rs274xInputs && !loadFilmWriter("quandrel", &x, RS274X_ORDINALS)) {
        FreeLibrary(w.module);
        return 1;
    }
    auto open = reinterpret_cast<WriterOpen>(w.procs[0]);
    auto writePart = reinterpret_cast<QuandrelWritePart>(w.procs[1]);
    auto close = reinterpret_cast<WriterNoArgs>(w.procs[2]);
    // Null for other input formats, so calls to these two stay behind the rs274xInputs test.
    auto setInputMode = rs274xInputs ? reinterpret_cast<WriterIntArg>(x.procs[1]) : nullptr;
    auto setLayerFlag = rs274xInputs ? reinterpret_cast<WriterIntArg>(x.procs[2]) : nullptr;

    int result = 0;
    std::string programDir = flmProgramDir();
    // Open reports success with a nonzero value, whereas writePart below reports it with 0.
    if (!open(0, programDir.c_str(), outputDir.c_str(), jobPath.c_str(), apertureFile.c_str(),
              WRITER_SETTINGS, 0)) {
        result = FLM_NO_FILM;
    } else if (!anyFilmWithInputs(*this)) {
        result = FLM_NO_FILM;
    } else {
        if (rs274xInputs) {
            setInputMode(7);
            setLayerFlag(0);
        }
        for (int i = 0; i < FilmCount() && result == 0; i++) {
            const FilmRecord &film = films[i];
            if (film.inputs.empty()) continue;
            if (filmOverwritesInput(*this, film)) {
                result = FLM_WRITE_ERROR;
                break;
            }
            int negative = Negative(i);
            std::vector<std::string> parts;
            bool ok = OpenListFile(FilmPath(film));
            char errorText[260] = "";
            for (size_t j = 0; ok && j < film.inputs.size(); j++) {
                int index = film.inputs[j];
                // A film may have fewer scratch flags than inputs; a missing one counts as not
                // scratch.
                bool scratch = j < film.scratch.size() && film.scratch[j];
                std::string part = flmJoinPath(outputDir, partName(film.name, scratch, static_cast<int>(j)));
                // Noted before it is written, so that a part left half done by a failure is
                // deleted too.
                parts.push_back(part);
                if (rs274xInputs) {
                    int noClear = index >= 0 && index < static_cast<int>(gFilmInputs.noClear.size())
                                      ? gFilmInputs.noClear[index]
                                      : 0;
                    // The sense is turned round: an input marked noClear gets 0, others get 1, as
                    // does an input without an entry. It is set anew for each part because the
                    // inputs of one film can differ.
                    setLayerFlag(noClear ? 0 : 1);
                }
                ok = AddListLine(part) &&
                     writePart(part.c_str(), inputPath(index).c_str(), scratch ? 'S' : 'P', negative,
                               errorText, index, 1000) == 0;
                // Only the film's first part is given the Negative value; the later ones get -1.
                negative = -1;
            }
            if (ok) {
                ok = ConcatenateList();
            } else if (listStream) {
                // ConcatenateList was not reached, so the list it would have closed and deleted is
                // cleaned up here.
                fsClose(listStream);
                listStream = nullptr;
                DeleteFileA(listPath.c_str());
            }
            // Must follow ConcatenateList, which reads the parts; they go after a failure as well.
            for (const std::string &p : parts) DeleteFileA(p.c_str());
            if (!ok) result = FLM_WRITE_ERROR;
        }
    }
    // The pointer leads into the library, so this call has to come before FreeLibrary.
    close();
    if (rs274xInputs) FreeLibrary(x.module);
    FreeLibrary(w.module);
    return result ? resultBox(result) : 0;
}

// Writes the chain directly, without list or joining: each file is told the name of the next. With
// three inputs the film itself is told "top.P01", that file "top.P02", and the last gets "-" for
// no successor. The parts belong to the result and are therefore not deleted.
int CFilmJob::WriteMdaFilms()
{
    static const int ORDINALS[3] = {1, 2, 3};
    LoadedWriter w{};
    if (!loadFilmWriter("brisnet", &w, ORDINALS)) return 1;
    auto open = reinterpret_cast<WriterOpen>(w.procs[0]);
    auto writePart = reinterpret_cast<BrisnetWritePart>(w.procs[1]);
    auto close = reinterpret_cast<WriterNoArgs>(w.procs[2]);
    int result = 0;
    std::string programDir = flmProgramDir();
    // Open is called first and the films are looked at only when it succeeds; either failure ends
    // as FLM_NO_FILM.
    if (!open(0, programDir.c_str(), outputDir.c_str(), jobPath.c_str(), apertureFile.c_str(),
              WRITER_SETTINGS, 0) ||
        !anyFilmWithInputs(*this)) {
        result = FLM_NO_FILM;
    } else {
        for (int i = 0; i < FilmCount() && result == 0; i++) {
            const FilmRecord &film = films[i];
            if (film.inputs.empty()) continue;
            if (filmOverwritesInput(*this, film)) {
                result = FLM_WRITE_ERROR;
                break;
            }
            std::string current = FilmPath(film);
            char errorText[260] = "";
            for (size_t j = 0; j < film.inputs.size(); j++) {
                bool scratch = j < film.scratch.size() && film.scratch[j];
                std::string next = "-";
                if (j + 1 < film.inputs.size()) {
                    bool nextScratch = j + 1 < film.scratch.size() && film.scratch[j + 1];
                    // Numbering starts at 01, since position 0 is the film file itself.
                    next = partName(film.name, nextScratch, static_cast<int>(j + 1));
                }
                if (writePart(current.c_str(), inputPath(film.inputs[j]).c_str(), next.c_str(),
                              scratch ? 'S' : 'P', 1, Negative(i), errorText, 1000, mdaAddress,
                              &writerStatus) != 0) {
                    result = FLM_WRITE_ERROR;
                    break;
                }
                // The next round writes the file just announced. The link was passed as a bare
                // name, while writing needs the path in outputDir.
                current = flmJoinPath(outputDir, next);
            }
        }
    }
    close();
    FreeLibrary(w.module);
    return result ? resultBox(result) : 0;
}
