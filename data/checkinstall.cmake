# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks that the programs and their files
# are there. Run by CTest: cmake -DBUILD_DIR=... -DPREFIX=... [-DMAN_PAGES=ON] -P this.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/quendal bin/quendal-decode bin/quendal-station
        share/applications/quendal.desktop share/applications/quendal-station.desktop
        share/icons/hicolor/scalable/apps/quendal.svg
        share/icons/hicolor/scalable/apps/quendal-station.svg
        share/metainfo/org.quendal.quendal.metainfo.xml
        share/metainfo/org.quendal.station.metainfo.xml
        share/bash-completion/completions/quendal-decode
        share/bash-completion/completions/quendal-station
        lib/systemd/system/quendal-logger@.service lib/sysusers.d/quendal.conf
        share/doc/quendal/examples/quendal-logger.env share/doc/quendal/copyright
        share/doc/quendal/changelog.gz share/quendal/missions/oresat0_5.ksy)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(MAN_PAGES)
    foreach(program quendal quendal-decode quendal-station)
        if(NOT EXISTS "${PREFIX}/share/man/man1/${program}.1.gz")
            message(FATAL_ERROR "not installed: the manual page of ${program}")
        endif()
    endforeach()
endif()
file(REMOVE_RECURSE "${PREFIX}")
