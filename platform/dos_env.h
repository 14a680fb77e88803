// platform/dos_env.h - the program's surroundings in DOS form: current drive and
// directory, the program's own path, the PATH variable.
#ifndef PLATFORM_DOS_ENV_H
#define PLATFORM_DOS_ENV_H

#include "platform/dos_status.h"

// The current drive as a letter, upper case ('C' on this host).
char dos_current_drive();
// Writes the current directory in DOS form, drive included and upper case
// ("C:\HOME\ME\WORK"). Returns 0, or DOS_ERR_TOO_LONG when it does not fit cap.
[[nodiscard]] dos_result dos_current_dir(char* buf, int cap);
// Writes the full path of the running program in DOS form ("C:\USR\BIN\KOLVINST").
// argv0 is the fallback where the host cannot tell. Returns 0 or a DOS_ERR_ code.
[[nodiscard]] dos_result dos_own_path(const char* argv0, char* buf, int cap);
// The value of the environment variable PATH, "" when it is not set.
const char* dos_path_variable();
// The character that separates the directories of PATH on this host.
char dos_path_list_separator();
// true when the host's programs carry no extension (a bare NAME matches NAME.exe).
[[nodiscard]] bool dos_programs_lack_extension();

#endif
