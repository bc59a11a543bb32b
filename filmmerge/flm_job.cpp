// The film job object and the job file's film sections: reading the layers and films of a
// job, and the rewrite filter that replaces the film sections and the [General] film keys.
#include "filmmerge/flm_job.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/helpers.h"
#include "filmmerge/flm_paths.h"
#include "platform/sys/files.h"

// Moves a job between its file and the global tables. flmReadJobLayers loads the INI image and
// fills the input table; flmReadJobFilms then reads the same image and matches each film's inputs
// against that table, so it has to run second. flmRewriteJob hands flmJobRewriteFilter to
// flmIniRewrite, which puts its questions section by section and line by line. The filter is a
// plain function, so it works on gFilmJob, and the bits in rewriteState remember between calls
// what has been met and written.
FilmMergeState gMergeState;
CFilmJob gFilmJob;

namespace {

// Keeps empty items and trims nothing: "a,,b" gives three items and an empty text gives one empty
// item, so callers have to test for these.
std::vector<std::string> splitCommas(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// Any type other than the two named ones becomes RS274D. flmReadJobFilms recognises these words by
// single letters, so the two must be changed together.
const char *typeName(int type)
{
    return type == FLM_OUT_RS274X ? "RS274X" : type == FLM_OUT_MDA ? "MDA" : "RS274D";
}

// Two names of one existing file (the stand-in for comparing short path forms).
bool sameExistingFile(const std::string &a, const std::string &b)
{
    // With the error code, a missing file counts as "not the same" instead of throwing. Comparing
    // the files themselves lets two spellings of one path match.
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

CFilmJob::~CFilmJob() { Free(); }

int CFilmJob::Load(const char *path)
{
    // The image also holds its source file open, so the earlier one is released before its pointer
    // is overwritten.
    Free();
    jobPath = path ? path : "";
    image = flmIniLoad(jobPath.c_str());
    return image != nullptr;
}

void CFilmJob::Free()
{
    // A null image is accepted, and the pointer is cleared afterwards, so Free may be called
    // repeatedly.
    flmIniFree(image);
    image = nullptr;
}

// The films= list and the [film] sections both take their number from here, so they agree; a
// record behind an empty name appears in neither.
int CFilmJob::FilmCount() const
{
    int n = 0;
    while (n < static_cast<int>(films.size()) && !films[n].name.empty()) n++;
    return n;
}

std::string CFilmJob::FilmNameList() const
{
    // Three films give "film0,film1,film2". The numbers are positions in films, the same ones
    // NextGeneralLine puts in its headings; names used in the job before are not kept.
    std::string list;
    for (int i = 0; i < FilmCount(); i++) list += (i ? ",film" : "film") + std::to_string(i);
    return list;
}

std::string CFilmJob::FilmPath(const FilmRecord &film) const
{
    if (!film.name.empty() && film.name[0] == '/') return film.name;
    return flmJoinPath(outputDir, film.name);
}

int CFilmJob::Negative(int film) const
{
    if (!negativeFlags || film < 0 || film >= static_cast<int>(negativeFlags->size())) return 0;
    return (*negativeFlags)[film] ? 1 : 0;
}

// Answers the opening question of a rewrite. Bits left from an earlier run would otherwise
// suppress the [General] lines or start in the middle of a film.
int CFilmJob::ResetRewrite()
{
    rewriteState = 0;
    rewriteFilmCount = 0;
    rewriteCurrentFilm = 0;
    generalStep = 0;
    generalAtEnd = false;
    return 1;
}

int CFilmJob::FilterSection(const char *section)
{
    // The text before the first digit must be exactly "film": "film0" and "film12" are dropped
    // because NextGeneralLine writes them anew, while "film" and "myfilm1" stay.
    const char *digit = section;
    while (*digit && !std::isdigit(static_cast<unsigned char>(*digit))) digit++;
    if (*digit && std::string(section, digit) == "film") {
        rewriteState &= ~FLM_RW_SECTION_OPEN;
        return 0;
    }
    rewriteState |= FLM_RW_SECTION_OPEN;
    if (std::strcmp(section, "General") == 0) rewriteState |= FLM_RW_GENERAL_MET;
    return 1;
}

int CFilmJob::FilterKey(const char *key, std::string *value)
{
    if (!(rewriteState & FLM_RW_SECTION_OPEN)) return 0;
    if (!(rewriteState & FLM_RW_GENERAL_MET)) return 1;
    // These keys are dropped here because ExtraGeneralLines writes them again from the job's
    // current settings.
    if (!std::strcmp(key, "gbrformat") || !std::strcmp(key, "filmfmt") || !std::strcmp(key, "MDAaddr") ||
        !std::strcmp(key, "viewfilm"))
        return 0;
    // The list keeps its place among the keys and only its value changes; the bit then stops
    // ExtraGeneralLines from adding a second films line.
    if (!std::strcmp(key, "films")) {
        rewriteFilmCount = FilmCount();
        *value = FilmNameList();
        rewriteState |= FLM_RW_FILMS_WRITTEN;
    }
    return 1;
}

int CFilmJob::ExtraGeneralLines(std::string *line)
{
    // A second [General] gets no second set of these keys.
    if (generalStep == 0 && (rewriteState & FLM_RW_FORMAT_WRITTEN)) generalStep = 4;
    // Each call gives one answer and moves generalStep on; 0 ends the questions. With films=
    // already replaced, an RS274X job gets gbrformat with MDAaddr, then viewfilm, then filmfmt,
    // then 0.
    switch (generalStep) {
    case 0:
        generalStep = 1;
        if (!(rewriteState & FLM_RW_FILMS_WRITTEN)) {
            rewriteFilmCount = FilmCount();
            *line = "films=" + FilmNameList();
            rewriteState |= FLM_RW_FILMS_WRITTEN;
            return 1;
        }
        // The same call must go on to the next line, since answering 0 here would end the run
        // before gbrformat.
        [[fallthrough]];
    case 1:
        // This answer carries two lines in one text; the writer adds only the last line end.
        generalStep = 2;
        *line =
            std::string("gbrformat=") + typeName(outputType) + "\r\nMDAaddr=" + std::to_string(mdaAddress);
        rewriteState |= FLM_RW_FORMAT_WRITTEN;
        return 1;
    case 2:
        generalStep = 3;
        *line = viewFilm ? "viewfilm=ON" : "viewfilm=OFF";
        return 1;
    case 3:
        generalStep = 4;
        if (outputType == FLM_OUT_RS274X || outputType == FLM_OUT_MDA) {
            *line = std::string("filmfmt=") + (outputType == FLM_OUT_RS274X ? "quandrel.ctl" : "brisnet.ctl");
            return 1;
        }
        [[fallthrough]];
    default:
        generalStep = 0;
        rewriteState &= ~FLM_RW_SECTION_OPEN;
        return 0;
    }
}

int CFilmJob::NextGeneralLine(std::string *line)
{
    // Reached with the bit clear only when the job has no [General] section. The heading comes
    // first, then the extra lines one per call, and setting the bit afterwards lets later calls go
    // straight to the films.
    if (!(rewriteState & FLM_RW_GENERAL_MET)) {
        if (!generalAtEnd) {
            generalAtEnd = true;
            *line = "[General]";
            return 1;
        }
        if (ExtraGeneralLines(line)) return 1;
        rewriteState |= FLM_RW_GENERAL_MET;
    }
    if (rewriteCurrentFilm == 0 && (rewriteState & FLM_RW_STEP_MASK) == 0) rewriteFilmCount = FilmCount();
    if (rewriteCurrentFilm >= rewriteFilmCount) return 0;
    const int i = rewriteCurrentFilm;
    const FilmRecord &film = films[i];
    // The step bits run 0, 0x10, 0x30, 0x20, 0x60 for heading, film, gbrfiles, negative and a
    // blank line, after which they are cleared and the next film begins.
    switch (rewriteState & FLM_RW_STEP_MASK) {
    case 0:
        *line = "[film" + std::to_string(i) + "]";
        rewriteState = (rewriteState & ~FLM_RW_STEP_MASK) | 0x10;
        return 1;
    case 0x10:
        *line = "film=" + FilmPath(film);
        rewriteState = (rewriteState & ~FLM_RW_STEP_MASK) | 0x30;
        return 1;
    case 0x30:
        *line = "gbrfiles=";
        // Each item is S or P followed directly by the path, as in "P/a/x,S/a/y", the form
        // flmReadJobFilms takes apart. An input without a scratch entry is written as P.
        for (size_t j = 0; j < film.inputs.size(); j++) {
            int index = film.inputs[j];
            if (j) *line += ',';
            *line += (j < film.scratch.size() && film.scratch[j]) ? 'S' : 'P';
            if (index >= 0 && index < static_cast<int>(gMergeState.inputPaths.size()))
                *line += gMergeState.inputPaths[index];
        }
        rewriteState = (rewriteState & ~FLM_RW_STEP_MASK) | 0x20;
        return 1;
    case 0x20:
        *line = Negative(i) ? "negative=ON" : "negative=OFF";
        rewriteState = (rewriteState & ~FLM_RW_STEP_MASK) | 0x60;
        return 1;
    default:
        // The empty line still answers 1, because 0 would end the file before the next film.
        line->clear();
        rewriteState &= ~FLM_RW_STEP_MASK;
        rewriteCurrentFilm++;
        return 1;
    }
}

int flmJobRewriteFilter(const char *section, const char *key, std::string *text)
{
    if (!section && !key && !text) return gFilmJob.ResetRewrite();
    if (section && !key && !text) return gFilmJob.FilterSection(section);
    // Key questions also carry a text, so they must be sorted out before the test for further
    // lines below.
    if (section && key) return gFilmJob.FilterKey(key, text);
    if (section && text) {
        if (std::strcmp(section, "General") == 0) return gFilmJob.ExtraGeneralLines(text);
        gFilmJob.rewriteState &= ~FLM_RW_SECTION_OPEN;
        return 0;
    }
    return gFilmJob.NextGeneralLine(text);
}

int flmReadJobLayers(const char *jobPath)
{
    CFilmJob &job = gFilmJob;
    if (!job.Load(jobPath)) return 0;
    job.apertureFile = flmIniGet("General", "aptfile", "", job.image);
    std::string layers = flmIniGet("General", "layers", "", job.image);
    // Cleared before the checks, so a job without layers does not keep the inputs of the one read
    // before.
    gMergeState.inputPaths.clear();
    gMergeState.inputIndexList.clear();
    if (job.apertureFile.empty() || layers.empty()) {
        job.Free();
        return 0;
    }
    // Each listed name is a section whose "layer" value holds the path after its first comma:
    // "x,/a/b" gives "/a/b". Entries without a usable path are passed over, so table places need
    // not match places in the layers list.
    for (const std::string &name : splitCommas(layers)) {
        std::string value = flmIniGet(name.c_str(), "layer", "", job.image);
        size_t comma = value.find(',');
        if (comma == std::string::npos || comma + 1 >= value.size()) continue;
        std::string path;
        if (!sysResolveListedPath(value.c_str() + comma + 1, &path)) continue;
        // FLM_PATH_MAX counts the terminating NUL, so 259 characters is the longest path accepted.
        if (path.size() >= FLM_PATH_MAX || !pathExists(path.c_str())) continue;
        if (static_cast<int>(gMergeState.inputPaths.size()) >= FLM_MAX_INPUTS) break;
        gMergeState.inputPaths.push_back(path);
    }
    job.inputCount = static_cast<int>(gMergeState.inputPaths.size());
    if (job.inputCount == 0) {
        job.Free();
        return 0;
    }
    // Three inputs give "0,1,2".
    gMergeState.inputIndexList = "0";
    for (int i = 1; i < job.inputCount; i++) gMergeState.inputIndexList += "," + std::to_string(i);
    return 1;
}

int flmReadJobFilms()
{
    CFilmJob &job = gFilmJob;
    if (!job.image) return 0;
    std::string format = flmIniGet("General", "gbrformat", "RS274D", job.image);
    // Only single letters are tested: a leading M, or a leading R with X in sixth place as in
    // "RS274X". Everything else, an empty value included, is RS274D.
    if (!format.empty() && format[0] == 'M') job.outputType = FLM_OUT_MDA;
    else if (format.size() >= 6 && format[0] == 'R' && format[5] == 'X') job.outputType = FLM_OUT_RS274X;
    else job.outputType = FLM_OUT_RS274D;
    std::string addr = flmIniGet("General", "MDAaddr", "4", job.image);
    // The first character decides: 8 gives 8, 1 gives 16, anything else 4.
    job.mdaAddress = addr.empty() ? 4 : addr[0] == '8' ? 8 : addr[0] == '1' ? 16 : 4;
    std::string view = flmIniGet("General", "viewfilm", "ON", job.image);
    // The second letter tells "ON" from "OFF"; the negative key below is read the same way.
    job.viewFilm = view.size() >= 2 && view[1] == 'N';

    job.films.clear();
    gMergeState.negative.clear();
    std::string list = flmIniGet("General", "films", "", job.image);
    if (!list.empty()) {
        for (const std::string &name : splitCommas(list)) {
            std::string filmPath = flmIniGet(name.c_str(), "film", "", job.image);
            if (filmPath.empty()) continue;
            if (static_cast<int>(job.films.size()) >= FLM_MAX_FILMS) break;
            FilmRecord film;
            film.name = filmPath;
            std::string neg = flmIniGet(name.c_str(), "negative", "OFF", job.image);
            // Read whole: a long input list is never cut.
            std::string files = flmIniGet(name.c_str(), "gbrfiles", "", job.image);
            if (!files.empty()) {
                for (const std::string &item : splitCommas(files)) {
                    if (item.empty()) continue;
                    std::string path;
                    // The first character is the S or P mark; the path starts behind it.
                    if (!sysResolveListedPath(item.c_str() + 1, &path)) continue;
                    // The film stores the table place of the first match; a file that is not among
                    // the job's inputs is left out of the film.
                    for (size_t k = 0; k < gMergeState.inputPaths.size(); k++) {
                        if (sameExistingFile(path, gMergeState.inputPaths[k])) {
                            film.inputs.push_back(static_cast<int>(k));
                            film.scratch.push_back(item[0] == 'S');
                            break;
                        }
                    }
                }
            }
            // Films and negative flags grow together, so one index serves both; a film skipped
            // above adds to neither.
            job.films.push_back(std::move(film));
            gMergeState.negative.push_back(neg.size() >= 2 && neg[1] == 'N');
        }
    }
    return 1;
}

int flmRewriteJob()
{
    CFilmJob &job = gFilmJob;
    if (!job.image) return 0;
    int result = flmIniRewrite(job.jobPath.c_str(), job.image, flmJobRewriteFilter);
    if (result != FLM_INI_REWRITE_OK) {
        // A failed rewrite leaves the image allocated, so it is released here.
        job.Free();  // the job stays as it was
        return 0;
    }
    // Only the pointer is cleared; calling Free here would delete the image a second time.
    job.image = nullptr;  // freed by the rewrite
    return 1;
}
