# package/install_setup.cmake - puts the image of kolv beside the installed
# setup utility and, where the two lie apart from the programs, a link to the
# utility among the programs. Run by cmake --install after kolv is in place;
# kolv_bin_dir, kolv_setup_dir and kolv_exe_suffix are set before it.
foreach(dir bin setup)
    if(IS_ABSOLUTE "${kolv_${dir}_dir}")
        set(${dir} "${kolv_${dir}_dir}")
    else()
        set(${dir} "${CMAKE_INSTALL_PREFIX}/${kolv_${dir}_dir}")
    endif()
endforeach()

# file(INSTALL) puts DESTDIR in front of its destination itself.
file(INSTALL DESTINATION "${setup}" TYPE PROGRAM RENAME kolv222.bin
     FILES "$ENV{DESTDIR}${bin}/kolv${kolv_exe_suffix}")

if(NOT setup STREQUAL bin)
    set(link "$ENV{DESTDIR}${bin}/kolvinst${kolv_exe_suffix}")
    file(RELATIVE_PATH target "${bin}" "${setup}/kolvinst${kolv_exe_suffix}")
    message(STATUS "Installing: ${link} -> ${target}")
    file(REMOVE "${link}")
    file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bin}/kolvinst${kolv_exe_suffix}")
endif()
