# package/compress_docs.cmake - run by cpack on the staged files before it makes
# the package: the manual pages and the change log are compressed, as Debian
# keeps them (gzip -9n: no name or time in the header, so that the same pages
# give the same package).
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$|/doc/kolv/changelog$")
foreach(page ${staged})
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip ${page}: ${rc}")
    endif()
endforeach()
