// The viewer's resources: the string table, the menu VELTO, the accelerator table VELTO and
// the dialog templates of the application, registered under the program's instance
// together with the templates of the data and display modules it shows.
#include <cstddef>

#include "common/dialogs.h"
#include "platform/sys/strings.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/app/app_about.h"
#include "viewer/app/app_prefs.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/drill.h"
#include "viewer/app/export.h"
#include "viewer/app/extract.h"
#include "viewer/app/gerber_settings.h"
#include "viewer/data/layer_dialog.h"
#include "viewer/app/plot.h"
#include "viewer/data/open_gerber.h"
#include "viewer/app/text_editor.h"
#include "viewer/app/translators.h"
#include "viewer/app/union_dialog.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/view_panels.h"

namespace {

// Each row pairs an id with its text. Most ids are constants from the module headers, and so are a
// few texts, such as PLOT_DPI_LIMIT_TEXT, so a change to those goes in the header and reaches this
// table by itself. Rows with a bare number, such as 211 or 599, have no constant here to search
// for; look for the number instead.
const StringTableEntry STRINGS[] = {
    {APP_IDS_TITLE, "VELTO"},
    {APP_IDS_CLASS, "VELTO"},
    {APP_IDS_CAPTION, "VELTO"},
    {APP_IDS_OPEN_FILE, "Open File"},
    {PLOT_IDS_SAVE_FILE_AS, "Save File As"},
    {APP_IDS_UNTITLED, "(untitle)"},
    {XTR_IDS_SAVE_DXF, "Save DXF File As"},
    {PLOT_IDS_DPI_LIMIT, PLOT_DPI_LIMIT_TEXT},
    {APP_IDS_LEAVE_JOB, "Do you really want to leave current job?"},
    {APP_IDS_SAVE_EDIT, "Would you like to save the edited file?"},
    {211, "Open Job File"},
    {212, "Open GBR File"},
    {213, "Layer Table"},
    {APP_IDS_CONFIG, "Config"},
    {APP_IDS_SAVE_APT_AS, "Save Aperture File As"},
    {599, "Open Aperture File"},
    {AED_IDS_TITLE, "Aperture"},
    {APP_IDS_PATH_ENV, "PATH"},
    {APP_IDS_TMPDIR_ENV, "TMPDIR"},
    {APP_IDS_REGISTER_FAILED, "Error registering window class"},
    {APP_IDS_CREATE_FAILED, "Window creation failed!"},
    {APP_IDS_FILE_NOT_FOUND, "File not found"},
    {APP_IDS_PATH_NOT_FOUND, "Path not found"},
    {EDT_IDS_TOO_LARGE, EDT_TOO_LARGE_TEXT},
    {EDT_IDS_NO_MEMORY, EDT_NO_MEMORY_TEXT},
    {EDT_IDS_CANNOT_OPEN, EDT_CANNOT_OPEN_TEXT},
    {EDT_IDS_READ_FAILED, EDT_READ_FAILED_TEXT},
};

// An item is a text, a command id, flags and children. A popup has id 0 and its items in the
// nested list, and a separator has a null text. In the texts "&&" shows one ampersand, and the
// part after "\t" is only a label: the key itself is bound in ACCELERATORS, so change both
// together. Ids 819, 820 and 821 must stay consecutive and in this order, because
// appLoadDisplayModeMenu checks item 819 + gMode274 and uses 822 for the Fire 9000 mode. Command
// 653 is the one app_seams.cpp answers with its "not available" box.
const MenuTable MENU = {
    APP_CLASS_NAME,
    0,
    {
        {"&File",
         0,
         MF_POPUP,
         {
             {"&Open...", 155},
             {"&Layer...", 604},
             {"&Aperture...", 603},
             {"&Import Settings...", 871},
             {"&Preferences",
              0,
              MF_POPUP,
              {
                  {"&Gerber Settings...", 629},
                  {"&Directories...", 632},
                  {"&Background Color...", 637},
                  {"&Error Color...", 643},
                  {"&Pan Smoothness...", 638},
                  {"&Report Executable...", 642},
                  {"Error &Marker Size...", 813},
                  {"&Snap Settings...", 827},
                  {"P&oex Check",
                   0,
                   MF_POPUP,
                   {
                       {"&Off", 651},
                       {"Self &Intersect", 644},
                       {"Self Intersect && &Reentrant", 645},
                   }},
                  {"&Tool Bar", 639},
                  {"&Status Bar", 640},
                  {"Save &File History", 260},
                  {"File E&xtensions...", 264},
              }},
             {"&Export...", 656},
             {nullptr, 0, MF_SEPARATOR},
             {"E&xit", 118},
         }},
        {"&Edit",
         0,
         MF_POPUP,
         {
             {"Copy &Window\tCtrl+W", 8216},
             {"Copy &All\tCtrl+C", 8217},
         }},
        {"&View",
         0,
         MF_POPUP,
         {
             {"&Tear Off", 8228},
             {"&All", 8203},
             {"&Window", 8204},
             {"Zoom &In", 8206},
             {"Zoom &Out", 8207},
             {"&Last", 8239},
             {"&Redraw", 8208},
             {"Re&gen", 8211},
             {nullptr, 0, MF_SEPARATOR},
             {"&Display Mode",
              0,
              MF_POPUP,
              {
                  {"&Normal", 819},
                  {"Area Fill(&Dark)", 820},
                  {"Area Fill(&Reverse)", 821},
                  {"&Fire 9000", 822},
              }},
         }},
        {"&Tools",
         0,
         MF_POPUP,
         {
             {"&Drill",
              0,
              MF_POPUP,
              {
                  {"&Excellon", 635},
                  {"Excellon (&No Zero Suppression)", 648},
                  {"&X-Y Table", 636},
              }},
             {"&Report", 611},
             {"&Translators", 0, MF_POPUP, {}},
             {"&Film Merge...", 649},
             {"Film &Merge RS274X...", 886},
             {"&Aperture Generator...", 650},
             {"&Corvane...", 653},
             {"&Entity Filter...", 654},
             {"&Entity Setup...", 655},
             {"&Adaptive Sizing...", 657},
             {"&Sensitivity Background...", 658},
             {"EXtract &Setup...", 830},
             {"E&Xtract", 8247},
         }},
        {"&Info",
         0,
         MF_POPUP,
         {
             {"&Vertex Query", 8214},
             {"&Window Query", 8215},
             {"&Entity Filter Attributes",
              0,
              MF_POPUP,
              {
                  {"&Point", 8278},
                  {"&Window", 8279},
              }},
             {"&Measure", 8212},
             {"&Highlight Apertures\tF2", 810},
         }},
        {"&Plot",
         0,
         MF_POPUP,
         {
             {"Pa&ge Setup...", 641},
             {"Plot &Setup...", 627},
             {"&Plot Screen", 628},
             {"Plot &Window", 8264},
             {"Plot Window &Coords...", 809},
             {"Plot &Layers Seperately", 652},
         }},
        {"&Help",
         0,
         MF_POPUP,
         {
             {"&Contents", 152},
             {"&Search for help on...", 153},
             {"&How to use help", 154},
             {nullptr, 0, MF_SEPARATOR},
             {"&About...", 151},
         }},
    },
};

// With FVIRTKEY the key is a virtual-key code, so 'C' means the C key and not the typed character.
// Some commands have two key pairs: Ctrl+C and Ctrl+Insert both send 8217, and Ctrl+W and
// Shift+Insert both send 8216. Those two ids, 151 and 810 are also items of MENU, so the key and
// the menu item start the same command. Ids 112, 113, 220 and 221 have no item in MENU and are
// reached from here by key alone.
const ACCEL ACCELERATORS[] = {
    {FVIRTKEY | FCONTROL, 'O', 112},  {FVIRTKEY | FCONTROL, VK_F4, 113},
    {FVIRTKEY | FCONTROL, 'Z', 220},  {FVIRTKEY | FALT, VK_BACK, 220},
    {FVIRTKEY | FCONTROL, 'X', 221},  {FVIRTKEY | FSHIFT, VK_DELETE, 221},
    {FVIRTKEY | FCONTROL, 'C', 8217}, {FVIRTKEY | FCONTROL, VK_INSERT, 8217},
    {FVIRTKEY | FCONTROL, 'W', 8216}, {FVIRTKEY | FSHIFT, VK_INSERT, 8216},
    {FVIRTKEY | FALT, VK_F1, 151},    {FVIRTKEY, VK_F2, 810},
};

}  // namespace

// Puts the tables above and the dialog templates under one instance, which is the one a later
// lookup has to name. Modules are asked in one of two ways: some return a single template that is
// registered here, and others receive the instance and register their own set. A new dialog needs
// its line here, or its module's register function, before it can be opened by name.
void appRegisterResources(HINSTANCE instance)
{
    // Only the first call does the work. A later call returns at once, even with another instance,
    // so the first instance passed is the one that holds the resources. The flag is set before the
    // registrations, so a call made from inside one of them would also return at once.
    static bool done = false;
    if (done) return;
    done = true;
    // The count comes from the array itself, so a new row needs no other change.
    sysRegisterStringTable(instance, STRINGS, sizeof STRINGS / sizeof STRINGS[0]);
    // The address of a table with static storage is passed, so it stays valid after this function
    // returns.
    winRegisterMenu(instance, &MENU);
    // This name is the key by which the accelerator table is found again, so code that loads the
    // table must use the same text.
    winRegisterAccelerators(instance, "VELTO", ACCELERATORS,
                            int(sizeof ACCELERATORS / sizeof ACCELERATORS[0]));
    winRegisterDialog(instance, gsetTemplate());
    winRegisterDialog(instance, appAboutTemplate());
    // The preference dialogs have several templates, named by the PREF_..._TEMPLATE constants in
    // app_prefs.h, so their module registers them itself.
    prefRegisterTemplates(instance);
    winRegisterDialog(instance, drlDrlOutTemplate());
    winRegisterDialog(instance, xtrSetTemplate());
    winRegisterDialog(instance, expExportTemplate());
    winRegisterDialog(instance, sizSizingTemplate());
    aedRegisterTemplates(instance);
    dlgRegisterTemplates(instance);
    opnRegisterTemplates(instance);
    lyrRegisterTemplates(instance);
    aptWinRegisterTemplates(instance);
    viewRegisterPanelTemplates(instance);
    xltRegisterTemplates(instance);
}
