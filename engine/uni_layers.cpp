// Layer list and clip windows: turns the job's [General] layers into the ordered list of
// layer files the passes walk (duplicates dropped, offset sections of the last plain
// file), and reads the clip-window file into its window and aperture-box tables.
#include "engine/uni_layers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "common/filestream.h"
#include "common/helpers.h"
#include "engine/uni_messages.h"
#include "platform/sys/profile.h"

// Builds the linked list of layer files and the name, switch and colour tables from a job, and
// loads the clip tables from a text file. Clip windows must be read first, because the job reader
// looks at a section's veltolopt entry only when gUniClipCount is above zero. Job files go through
// uniAddLayerFile, which drops repeats and turns @ entries into offset nodes on the last plain
// file. uniNumberLayers then tags the finished list, which stays in its global until
// uniFreeLayerList is called.
UniJobLayers gUniJobLayers;
UniLayerNode *gUniLayerList;
// Set before the job check, so it names the file in question when uniReadJobLayers returns
// UNI_LAYER_IS_JOB.
char gUniLastPlainLayer[UNI_PATH_SIZE];
ClipWindow gUniClipWindows[UNI_MAX_CLIP_WINDOWS];
int32_t gUniClipCount;
ClipWindow gUniClipApertures[UNI_MAX_CLIP_WINDOWS];
int32_t gUniClipApertureCount;

// The file added last that was not an "@" section; sections refer to it.
static char sLastAddedPlain[UNI_PATH_SIZE];

// Appends at the tail, so the list keeps the order of the calls. The tag is upper-cased and cut to
// 31 characters; null means the allocation failed and the list is unchanged.
static UniLayerNode *uniNewNode(const char *path, const char *tag, int32_t offset)
{
    UniLayerNode *node = new (std::nothrow) UniLayerNode();
    if (!node) return nullptr;
    snprintf(node->path, sizeof node->path, "%s", path);
    size_t i = 0;
    for (; tag[i] && i < UNI_TAG_SIZE - 1; i++) node->tag[i] = (char)toupper((unsigned char)tag[i]);
    node->tag[i] = '\0';
    node->offset = offset;
    node->next = nullptr;
    UniLayerNode **tail = &gUniLayerList;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return node;
}

static bool uniIsListed(const char *path)
{
    for (UniLayerNode *n = gUniLayerList; n; n = n->next)
        if (strcasecmp(n->path, path) == 0) return true;
    return false;
}

int uniAppendLayer(const char *path)
{
    if (uniIsListed(path)) return 0;
    return uniNewNode(path, "", 0) ? 0 : 1;
}

// Only offset 0, the whole file, is tested for repeats; other offsets must pass, since their file
// is normally listed already.
int uniAddLayerAtOffset(const char *path, const char *tag, int32_t offset)
{
    if (offset == 0 && uniIsListed(path)) return 0;
    return uniNewNode(path, tag, offset) ? 0 : 1;
}

// Returns 11, the low-memory message number, when a node cannot be allocated; a dropped repeat
// returns 0. After "top.gbr", the entry "@2:4096" adds a second node for top.gbr at offset 4096,
// while "@2:0" adds nothing.
int uniAddLayerFile(const char *path)
{
    if (const char *at = strchr(path, '@')) {
        const char *colon = strchr(at, ':');
        if (!colon) return 0;
        int32_t offset = (int32_t)strtol(colon + 1, nullptr, 10);
        return uniAddLayerAtOffset(sLastAddedPlain, "", offset) ? 11 : 0;
    }
    snprintf(sLastAddedPlain, sizeof sLastAddedPlain, "%s", path);
    return uniAppendLayer(path) ? 11 : 0;
}

void uniFreeLayerList()
{
    UniLayerNode *n = gUniLayerList;
    while (n) {
        UniLayerNode *next = n->next;
        delete n;
        n = next;
    }
    gUniLayerList = nullptr;
}

// Gives the standard DXF colour number 1 to 7 for an exact match, such as 3 for "0,255,0", and 0
// for other text, including the same triple with spaces.
static int uniColourFromText(const char *text)
{
    static const char *const COLOURS[] = {"255,0,0", "255,255,0", "0,255,0",    "0,255,255",
                                          "0,0,255", "255,0,255", "255,255,255"};
    for (int i = 0; i < 7; i++)
        if (strcmp(text, COLOURS[i]) == 0) return i + 1;
    return 0;
}

// A layer file that is a job: the job file itself, or a file whose first graphic character
// opens an INI section (never Gerber data) and that has the job's layer list.
static bool uniLayerIsJob(const char *file, const std::string &job)
{
    struct stat a, b;
    if (stat(file, &a) != 0 || !S_ISREG(a.st_mode)) return false;
    // Comparing device and inode recognises the job under another spelling of its path or through
    // a link.
    if (stat(job.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    FILE *f = fopen(file, "rb");
    if (!f) return false;
    int c;
    while ((c = fgetc(f)) != EOF && isspace(c)) {}
    fclose(f);
    if (c != '[') return false;
    char layers[16];
    return GetPrivateProfileStringA("General", "layers", "", layers, sizeof layers, file) > 0;
}

// Positions count the sections that name a file, so a repeated file takes a position though it
// gets no node. The list is appended to, not cleared: nodes of an earlier job need
// uniFreeLayerList first.
int uniReadJobLayers(const char *jobPath, const char *jobDir)
{
    memset(&gUniJobLayers, 0, sizeof gUniJobLayers);
    for (int i = 0; i < UNI_MAX_LAYERS; i++) gUniJobLayers.passSwitch[i] = 1;
    gUniLastPlainLayer[0] = '\0';
    sLastAddedPlain[0] = '\0';
    if (!jobPath || !*jobPath) return 0;

    // A bare job name means the current directory, not the settings directory where the
    // profile functions look for bare names.
    std::string job = jobPath;
    char dir[UNI_PATH_SIZE];
    pathSplit(jobPath, dir, nullptr);
    if (!dir[0]) job = "./" + job;

    char layers[2048];
    GetPrivateProfileStringA("General", "layers", "", layers, sizeof layers, job.c_str());
    int p = 0;
    char *save = nullptr;
    for (char *section = strtok_r(layers, ",", &save); section && p < UNI_MAX_LAYERS;
         section = strtok_r(nullptr, ",", &save)) {
        char value[512];
        GetPrivateProfileStringA(section, "layer", "", value, sizeof value, job.c_str());
        bool haveColourField = false;
        int switchOff = 0, colour = 0;
        if (gUniClipCount > 0) {
            char opt[128];
            GetPrivateProfileStringA(section, "veltolopt", "", opt, sizeof opt, job.c_str());
            // The colour has commas of its own, so only the first two commas separate fields:
            // "OFF,x,0,255,0" turns the pass off and gives colour 3. Cutting at the first comma
            // leaves just the switch for the comparison below.
            char *c1 = strchr(opt, ',');
            if (c1) {
                *c1 = '\0';
                char *c2 = strchr(c1 + 1, ',');
                if (c2) {
                    haveColourField = true;
                    colour = uniColourFromText(c2 + 1);
                }
            }
            if (strcasecmp(opt, "OFF") == 0) switchOff = 1;
        }
        char *comma = strchr(value, ',');
        if (!comma) continue;  // no file: the section is skipped whole
        *comma = '\0';
        snprintf(gUniJobLayers.name[p], UNI_LAYER_NAME_SIZE, "%.255s", value);
        if (switchOff) gUniJobLayers.passSwitch[p] = 0;
        if (haveColourField) gUniJobLayers.dxfColour[p] = colour;

        char file[UNI_PATH_SIZE];
        const char *text = comma + 1;
        if (text[0] != '@') {
            char fileDir[UNI_PATH_SIZE];
            pathSplit(text, fileDir, nullptr);
            if (!fileDir[0] && jobDir && *jobDir) pathJoin(file, jobDir, text);
            else snprintf(file, sizeof file, "%s", text);
            snprintf(gUniLastPlainLayer, sizeof gUniLastPlainLayer, "%s", file);
        } else {
            snprintf(file, sizeof file, "%s", text);
        }
        if (!haveColourField) {
            char dxf[64];
            GetPrivateProfileStringA(section, "dxfcolor", "", dxf, sizeof dxf, job.c_str());
            // Without a colour entry, positions cycle through 1 to 9: position 8 gets 9 and
            // position 9 gets 1 again.
            gUniJobLayers.dxfColour[p] = dxf[0] ? atoi(dxf) : (p % 9) + 1;
        }
        p++;
        if (text[0] != '@' && uniLayerIsJob(file, job)) return UNI_LAYER_IS_JOB;
        if (uniAddLayerFile(file) != 0) return 11;
    }
    return 0;
}

// A node with its own tag keeps it but still uses up a number, so the next untagged node after "1"
// and a tagged one becomes "3". Nodes past UNI_MAX_LAYERS are blanked, not unlinked, so walkers
// must skip empty paths.
int uniNumberLayers()
{
    int number = 0;
    for (UniLayerNode *n = gUniLayerList; n; n = n->next) {
        if (!n->path[0]) continue;
        if (number >= UNI_MAX_LAYERS) {
            n->path[0] = '\0';
            continue;
        }
        number++;
        if (!n->tag[0]) snprintf(n->tag, sizeof n->tag, "%d", number);
    }
    if (number == 0) uniReportMessage(18, 0, nullptr, 0, 0.0);
    printf("\n");
    fflush(stdout);
    return number == 0 ? 1 : 0;
}

int uniReadClipWindows(char *path)
{
    gUniClipCount = 0;
    gUniClipApertureCount = 0;
    FileStream *fs = nullptr;
    if (!pathExists(path) || !(fs = fsOpen(path, "rt"))) {
        path[0] = '\0';
        return 0;
    }
    int32_t windows = 0, apertures = 0;
    char line[256];
    // Reading goes on until both tables are full; a line for a table that is already full is
    // dropped.
    while ((windows < UNI_MAX_CLIP_WINDOWS || apertures < UNI_MAX_CLIP_WINDOWS) &&
           fsReadTrimmedLine(line, sizeof line, fs)) {
        char *words[6];
        if (strSplitWords(line, words, 6) < 5) continue;
        int32_t v[5];
        for (int i = 0; i < 5; i++) v[i] = (int32_t)strtoll(words[i], nullptr, 10);
        ClipWindow w{v[0], v[1], v[2], v[3], v[4]};
        if (v[0] >= 0) {
            if (windows < UNI_MAX_CLIP_WINDOWS) gUniClipWindows[windows++] = w;
        } else if (apertures < UNI_MAX_CLIP_WINDOWS) {
            // A negative first number marks an aperture box and is stored plus 10, so -3 becomes
            // 7.
            w.value = v[0] + 10;
            gUniClipApertures[apertures++] = w;
        }
    }
    int result = (int)fsClose(fs);
    gUniClipCount = windows;
    gUniClipApertureCount = apertures;
    return result;
}
