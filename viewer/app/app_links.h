// The settings' links to the display and the data model: what the loader hands to the view
// and the import library at start-up, and what the writer reads back from the view at exit.
// Kept in one place so that the settings module itself only knows its own globals.
#pragma once

// Resets the state of the shell that lives in neighbouring modules (the progress dialog).
void appLinkResetShellState();
// Tells the import library and the view the settings section and file, and the help file.
void appLinkSettingsNames();
// Hands the settings that the view keeps in its own variables to the view.
void appLinkSettingsToView();
// Reads those settings back from the view before they are written.
void appLinkSettingsFromView();

// Whether appLinkSettingsNames initialises the import library (tests switch it off).
extern bool gAppInitImportLibrary;
