// The viewer's About box (Help, About): the template AboutDlg shown through the message-box
// dialog of common/dialogs.h with the two memory lines.
#pragma once
#include "platform/sys/wintypes.h"
#include "platform/win/dialog.h"

constexpr const char *APP_ABOUT_TEMPLATE = "AboutDlg";

// The template, registered by appRegisterResources.
const DlgTemplate *appAboutTemplate();
// Memory figure of the second line: the largest free block the process could get, in bytes
// (the available physical memory, capped to what a LONG holds).
long appLocalCompact();
// Modal; the id of the button that closed it.
int appShowAboutDlg(HINSTANCE instance, HWND owner);
