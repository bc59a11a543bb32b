// Last-error state of the platform layer: one code per thread, the errno mapping and the
// system texts FormatMessageA gives for the codes we set.
#include "platform/sys/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one error code per thread and converts between errno, that code and readable text. A
// failing call can pass errno to sysSetLastErrorFromErrno, which maps it and stores the result for
// GetLastError; others store a code directly with SetLastError. FormatMessageA turns a code into
// words through sysErrorText and its table, falling back to a per-thread buffer for unlisted
// codes.
thread_local DWORD gLastError = ERROR_SUCCESS;

struct ErrorText {
    DWORD code;
    const char *text;
};

// Searched from the top, so order matters only if a code is listed twice. The texts carry no line
// end; FormatMessageA adds it. Winsock's WSAE numbers have no entry here.
const ErrorText ERROR_TEXTS[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_WAIT_NO_CHILDREN, "There are no child processes to wait for."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_NOT_LOCKED, "The segment is already unlocked."},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid application."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_INVALID_MENU_HANDLE, "Invalid menu handle."},
    {ERROR_INVALID_CURSOR_HANDLE, "Invalid cursor handle."},
    {ERROR_INVALID_ACCEL_HANDLE, "Invalid accelerator table handle."},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_INVALID_INDEX, "Invalid index."},
    {ERROR_INVALID_ICON_HANDLE, "Invalid icon handle."},
    {ERROR_CONTROL_ID_NOT_FOUND, "Control ID not found."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

// The longest result, "Unknown error 4294967295.", takes 26 bytes with its null. One buffer per
// thread keeps threads from overwriting each other's text.
thread_local char gUnknownText[48];

}  // namespace

// Reading does not clear the code; it stays until the thread's next SetLastError, so it counts
// only right after a reported failure.
DWORD GetLastError() { return gLastError; }

void SetLastError(DWORD code) { gLastError = code; }

// Every errno value gets some code, and several share one, so the result cannot be mapped back.
DWORD sysErrorFromErrno(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    // errno does not tell a missing file from a missing directory on the way to it; both become
    // ERROR_FILE_NOT_FOUND, and ERROR_PATH_NOT_FOUND arises only from ENOTDIR.
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    // ERROR_FILE_EXISTS never comes from this mapping; a caller that needs it has to set it
    // itself.
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
        return ERROR_BUSY;
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case ESPIPE:
        return ERROR_SEEK;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ECHILD:
        return ERROR_WAIT_NO_CHILDREN;
    case ENOSYS:
    // On Linux ENOTSUP has the same value as EOPNOTSUPP, so it is covered here; a case of its own
    // would be a duplicate label.
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
        return ERROR_TIMEOUT;
    case EIO:
        return ERROR_GEN_FAILURE;
    // Not ERROR_CANCELLED, whose text speaks of a cancel by the user.
    case ECANCELED:
        return ERROR_OPERATION_ABORTED;
    case EFAULT:
        return ERROR_NOACCESS;
    // Shares its result with EIO, so ERROR_GEN_FAILURE does not prove a device fault; EAGAIN, for
    // one, has no case and ends here.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Stores and returns the same code, so a caller can set and test it in one step: ENOENT gives
// ERROR_FILE_NOT_FOUND both ways. An err of 0 stores ERROR_SUCCESS and so wipes an earlier code.
DWORD sysSetLastErrorFromErrno(int err)
{
    DWORD code = sysErrorFromErrno(err);
    SetLastError(code);
    return code;
}

// Never returns null. A listed code gives a constant string; an unlisted one gives the thread's
// buffer, which the next unlisted code on that thread overwrites.
const char *sysErrorText(DWORD code)
{
    for (const ErrorText &e : ERROR_TEXTS)
        if (e.code == code) return e.text;
    snprintf(gUnknownText, sizeof gUnknownText, "Unknown error %u.", (unsigned)code);
    return gUnknownText;
}

// Returns the text's length without the null, or 0 with the last error set. Inserts are not
// expanded, and source and language have no effect. An unlisted code still succeeds, with the
// "Unknown error" text.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list *Arguments)
{
    (void)lpSource;
    (void)dwLanguageId;
    (void)Arguments;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, Win32 takes lpBuffer as the address of a pointer to
    // fill in, so text written there would overwrite that pointer; the flag is refused instead.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) ||
        (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER)) || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char *text = sysErrorText(dwMessageId);
    // Win32's system texts end with CR LF unless a maximum width is asked for.
    const char *end = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) ? "" : "\r\n";
    size_t need = strlen(text) + strlen(end);
    // need leaves out the null. "Access is denied." has 17 characters, 19 with CR LF, so nSize
    // must be at least 20 and the call returns 19.
    if (need + 1 > nSize) {
        // A short buffer gets an empty string rather than a cut text; with nSize 0 there is no
        // room even for the null, so nothing is written.
        if (nSize) lpBuffer[0] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    snprintf(lpBuffer, nSize, "%s%s", text, end);
    return (DWORD)need;
}
