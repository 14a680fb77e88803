// platform/dos_env.cpp - the program's surroundings in DOS form on the host.
// The host has one tree, shown as drive C; host paths become upper-case DOS paths.
#include "platform/dos_env.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/dos_status.h"

char dos_current_drive() { return 'C'; }

// Writes the absolute host path host as "C:\..." in upper case into buf.
static dos_result to_dos_form(const char* host, char* buf, int cap) {
    int n = (int)strlen(host);
    if (n + 3 > cap)
        return DOS_ERR_TOO_LONG;
    buf[0] = 'C';
    buf[1] = ':';
    int out = 2;
    for (int i = 0; i < n; i++)
        buf[out++] = host[i] == '/' ? '\\' : dos_upper(host[i]);
    if (out == 2)
        buf[out++] = '\\';
    buf[out] = '\0';
    return DOS_OK;
}

dos_result dos_current_dir(char* buf, int cap) {
    char host[DOS_PATH_MAX];
    if (!getcwd(host, sizeof host))
        return DOS_ERR_TOO_LONG;
    return to_dos_form(host, buf, cap);
}

dos_result dos_own_path(const char* argv0, char* buf, int cap) {
    char host[DOS_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
    if (n > 0) {
        host[n] = '\0';
        return to_dos_form(host, buf, cap);
    }
    if (!argv0 || !realpath(argv0, host))
        return DOS_ERR_NOT_FOUND;
    return to_dos_form(host, buf, cap);
}

const char* dos_path_variable() {
    const char* p = getenv("PATH");
    return p ? p : "";
}

char dos_path_list_separator() { return ':'; }

bool dos_programs_lack_extension() { return true; }
