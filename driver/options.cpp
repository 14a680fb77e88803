// driver/options.cpp - the option record and its defaults.
#include "driver/options.h"

#include <cstring>

// Holds the shared option record; reset_options overwrites earlier settings with the defaults, so
// it belongs before the first argument is applied.
options_record options;

void reset_options() {
    options.opt_backup = 1;
    std::strcpy(options.opt_backup_ext, ".bak");
    options.opt_acknowledge = 0;
    options.opt_subdir_levels = 0;
    options.opt_changed_only = 0;
    options.opt_check = CHECK_NONE;
    options.opt_workers = 1;
    options.opt_quiet = 0;
    options.opt_no_config = 0;
    options.engine = default_engine_options();
}
