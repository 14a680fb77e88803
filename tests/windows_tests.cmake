# tests/windows_tests.cmake - the tests that the Windows build runs (under wine
# when cross-built): every unit and CLI test, a case that cannot apply to
# Windows (links, FIFOs, modes, descriptors, signals, forked runs, POSIX host
# paths) skipping with its reason. Left out are the CLI tests of git-kolv and of
# the editor recipes, which run POSIX programs (sh, git, vim, emacs) with kolv on
# their PATH.
set(posix_only_tests cli_editors_test cli_git_kolv_test)
foreach(name ${posix_only_tests})
    list(REMOVE_ITEM unit_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    list(REMOVE_ITEM cli_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
endforeach()
set(test_support_sources test_support_win32.cpp test_support_common.cpp)
