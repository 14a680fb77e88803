// driver/options.cpp - the option record and its defaults.
#include "driver/options.h"

#include <cstring>

options_record options;

void reset_options() {
    options.opt_backup = 1;
    std::strcpy(options.opt_backup_ext, ".bak");
    options.opt_acknowledge = 0;
    options.opt_subdir_levels = 0;
    options.opt_indent_step = 4;
    options.opt_indent_comments = 1;
    options.opt_comment_indent = 3;
    options.opt_tab_size = 8;
    options.opt_use_tabs = 1;
    options.opt_changed_only = 0;
    options.opt_check = CHECK_NONE;
    options.opt_style = 0;
    options.opt_workers = 1;
}

engine_options run_engine_options() {
    engine_options o = default_engine_options();
    o.opt_indent_step = options.opt_indent_step;
    o.opt_indent_comments = options.opt_indent_comments;
    o.opt_comment_indent = options.opt_comment_indent;
    o.opt_tab_size = options.opt_tab_size;
    o.opt_use_tabs = options.opt_use_tabs;
    o.opt_style = options.opt_style;
    return o;
}
