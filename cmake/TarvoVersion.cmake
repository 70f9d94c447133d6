# SPDX-FileCopyrightText: The Tarvo developers
# SPDX-License-Identifier: Apache-2.0

# The version of a build, taken from git so that every commit has its own, later than those
# before it, and a rebuilt package replaces the installed one:
#
#   the commit tagged vX.Y.Z               X.Y.Z
#   a later commit                         X.Y.Z+gitYYYYMMDD.HHMMSS.HASH
#   no tag in reach (a shallow clone)      FALLBACK+gitYYYYMMDD.HHMMSS.HASH
#   sources that are no git tree           FALLBACK
#
# The date and time are the commit's, in UTC, so every build of one commit gives one version,
# and the time of day keeps two commits of one day in order. "+" sorts after the end of the
# version in Debian's order, so X.Y.Z+git... comes after the release X.Y.Z and before the next.
#
# tarvo_version(VERSION_VAR DATE_VAR SNAPSHOT_VAR SOURCE_DIR FALLBACK) sets VERSION_VAR to the
# version, DATE_VAR to the commit's time in UTC ("YYYY-MM-DD HH:MM:SS", empty without git) and
# SNAPSHOT_VAR to
# whether the build is of an untagged commit.
#
# As a script, it prints the version of a tree:
#   cmake -DSOURCE_DIR=DIR -DFALLBACK=X.Y.Z -P cmake/TarvoVersion.cmake

function(tarvo_version version_var date_var snapshot_var source_dir fallback)
    set(version "${fallback}")
    set(date "")
    set(snapshot FALSE)

    find_program(TARVO_GIT git)
    if(TARVO_GIT)
        # A tree of our own, not a release tarball unpacked inside some other repository.
        execute_process(COMMAND "${TARVO_GIT}" -C "${source_dir}" rev-parse --show-toplevel
                        OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE status ERROR_QUIET)
        file(REAL_PATH "${source_dir}" source_real)
        if(status EQUAL 0)
            file(REAL_PATH "${top}" top)
        endif()
    endif()
    if(NOT TARVO_GIT OR NOT status EQUAL 0 OR NOT top STREQUAL source_real)
        set(${version_var} "${version}" PARENT_SCOPE)
        set(${date_var} "${date}" PARENT_SCOPE)
        set(${snapshot_var} ${snapshot} PARENT_SCOPE)
        return()
    endif()

    macro(tarvo_git out)
        execute_process(COMMAND "${TARVO_GIT}" -C "${source_dir}" ${ARGN}
                        OUTPUT_VARIABLE ${out} OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE git_status ERROR_QUIET)
    endmacro()

    # A commit, a checkout or a pull configures the build again, so that it carries the new
    # version.
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        tarvo_git(head_log rev-parse --path-format=absolute --git-path logs/HEAD)
        if(git_status EQUAL 0 AND EXISTS "${head_log}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
        endif()
    endif()

    # git formats in the time zone of the commit; the commit's instant in UTC is the same
    # everywhere and for everyone.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0
                            "${TARVO_GIT}" -C "${source_dir}" log -1 --format=%cd
                            --date=format-local:%Y%m%d.%H%M%S
                    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC0
                            "${TARVO_GIT}" -C "${source_dir}" log -1 --format=%cd
                            "--date=format-local:%Y-%m-%d %H:%M:%S"
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT stamp MATCHES "^[0-9]+\\.[0-9]+$")
        # A repository without a commit yet.
        set(${version_var} "${version}" PARENT_SCOPE)
        set(${date_var} "" PARENT_SCOPE)
        set(${snapshot_var} FALSE PARENT_SCOPE)
        return()
    endif()

    tarvo_git(tag describe --tags --exact-match --match "v[0-9]*" HEAD)
    if(git_status EQUAL 0)
        set(base "${tag}")
    else()
        tarvo_git(tag describe --tags --abbrev=0 --match "v[0-9]*" HEAD)
        if(git_status EQUAL 0)
            set(base "${tag}")
        else()
            set(base "v${fallback}")
        endif()
        tarvo_git(hash rev-parse --short=7 HEAD)
        set(snapshot TRUE)
    endif()
    string(SUBSTRING "${base}" 1 -1 base)
    # The tag becomes the package's version, which only takes these characters.
    if(NOT base MATCHES "^[0-9][0-9A-Za-z.~]*$")
        message(WARNING "The tag v${base} is no version number; using ${fallback}")
        set(base "${fallback}")
    endif()
    if(snapshot)
        set(version "${base}+git${stamp}.${hash}")
    else()
        set(version "${base}")
    endif()

    set(${version_var} "${version}" PARENT_SCOPE)
    set(${date_var} "${date}" PARENT_SCOPE)
    set(${snapshot_var} ${snapshot} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tarvo_version(version date snapshot "${SOURCE_DIR}" "${FALLBACK}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${version}")
endif()
