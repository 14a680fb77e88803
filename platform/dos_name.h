// platform/dos_name.h - the name of an entry as it is spelt on disk.
// Paths resolve without regard to case, so a file found as main.c may be Main.C;
// whoever gives the file a new entry of its old name needs the real spelling.
#ifndef PLATFORM_DOS_NAME_H
#define PLATFORM_DOS_NAME_H

// Writes into buf (cap bytes) path with its last component replaced by the name of
// the entry it resolves to, case as on disk ("src\main.c" -> "src\Main.C").
// Returns 0, DOS_ERR_NOT_FOUND when nothing of that name exists, or
// DOS_ERR_TOO_LONG when the result does not fit.
int dos_true_name(const char* path, char* buf, int cap);

// Writes into buf (cap bytes) path as the host spells it, for messages that host
// tools read: the drive dropped, '/' between the parts, every existing part
// spelt as on disk ("c:Src\main.c" -> "src/Main.C", "c:\x\a.c" -> "/x/a.c").
// Returns 0 or DOS_ERR_TOO_LONG when the result does not fit.
int dos_host_name(const char* path, char* buf, int cap);

#endif
