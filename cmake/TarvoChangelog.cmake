# SPDX-FileCopyrightText: The Tarvo developers
# SPDX-License-Identifier: Apache-2.0

# CHANGELOG.md, the one list of what each version brings, read into the AppStream releases and
# into Debian's changelog. A version begins with a line `## VERSION (YYYY-MM-DD)`; its items are
# lines that begin with `- `, continued on lines indented by blanks.
#
# tarvo_changelog(FILE VERSION SNAPSHOT DATE MAINTAINER RELEASES_VAR DEBIAN_VAR): RELEASES_VAR
# gets the <release> elements, DEBIAN_VAR the text of Debian's changelog, both newest first. A
# SNAPSHOT build (of an untagged commit) gets an entry of its own, of the time DATE ("YYYY-MM-DD
# HH:MM:SS", UTC), on top.

# Blanks between words, lines of at most `width` characters, each but the first after `indent`.
function(tarvo_wrap out text width first indent)
    string(REGEX REPLACE " +" ";" words "${text}")
    set(result "${first}")
    set(line "${first}")
    set(empty TRUE)
    foreach(word IN LISTS words)
        # A placeholder of tarvo_changelog stands for one character.
        string(REGEX REPLACE "@TARVO_[A-Z]+@" "x" measured "${line} ${word}")
        string(LENGTH "${measured}" length)
        if(empty)
            string(APPEND result "${word}")
            string(APPEND line "${word}")
            set(empty FALSE)
        elseif(length GREATER width)
            string(APPEND result "\n${indent}${word}")
            set(line "${indent}${word}")
        else()
            string(APPEND result " ${word}")
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The time in the form of Debian's changelog: "Sun, 03 Jan 2027 09:15:00 +0000".
function(tarvo_rfc2822 out year month day time)
    # Sakamoto's rule for the day of the week, 0 being Sunday.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    set(y ${year})
    if(month LESS 3)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    list(GET months ${index} month_name)
    set(${out} "${weekday_name}, ${day} ${month_name} ${year} ${time} +0000" PARENT_SCOPE)
endfunction()

function(tarvo_changelog file version snapshot date maintainer releases_var debian_var)
    file(READ "${file}" text)
    # Lines become list items: a semicolon of the text must not split one, nor brackets join two.
    string(REPLACE ";" "@TARVO_SEMICOLON@" text "${text}")
    string(REPLACE "[" "@TARVO_OPEN@" text "${text}")
    string(REPLACE "]" "@TARVO_CLOSE@" text "${text}")
    string(REPLACE "\n" ";" lines "${text};")

    set(releases "")
    set(debian "")
    set(release "")
    set(item "")
    set(xml_items "")
    set(debian_items "")

    # Adds the item read so far to the release read so far.
    macro(tarvo_end_item)
        if(NOT item STREQUAL "")
            string(REPLACE "`" "" plain "${item}")
            set(escaped "${plain}")
            string(REPLACE "&" "&amp;" escaped "${escaped}")
            string(REPLACE "<" "&lt;" escaped "${escaped}")
            string(REPLACE ">" "&gt;" escaped "${escaped}")
            string(APPEND xml_items "          <li>${escaped}</li>\n")
            tarvo_wrap(wrapped "${plain}" 78 "  * " "    ")
            string(APPEND debian_items "${wrapped}\n")
            set(item "")
        endif()
    endmacro()
    macro(tarvo_end_release)
        tarvo_end_item()
        if(NOT release STREQUAL "")
            string(APPEND releases "    <release version=\"${release}\" date=\"${release_date}\">\n"
                                   "      <description>\n        <ul>\n${xml_items}"
                                   "        </ul>\n      </description>\n    </release>\n")
            tarvo_rfc2822(stamp ${release_year} ${release_month} ${release_day} 00:00:00)
            string(APPEND debian "tarvo (${release}) unstable; urgency=medium\n\n${debian_items}"
                                 "\n -- ${maintainer}  ${stamp}\n\n")
        endif()
        set(xml_items "")
        set(debian_items "")
    endmacro()

    foreach(line IN LISTS lines)
        if(line MATCHES "^## ([0-9][0-9A-Za-z.+~]*) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
            tarvo_end_release()
            set(release "${CMAKE_MATCH_1}")
            set(release_year "${CMAKE_MATCH_2}")
            set(release_month "${CMAKE_MATCH_3}")
            set(release_day "${CMAKE_MATCH_4}")
            set(release_date "${release_year}-${release_month}-${release_day}")
        elseif(line MATCHES "^## ")
            message(FATAL_ERROR "${file}: a version's line reads \"## VERSION (YYYY-MM-DD)\", "
                                "not \"${line}\"")
        elseif(NOT release STREQUAL "" AND line MATCHES "^- (.*)$")
            tarvo_end_item()
            set(item "${CMAKE_MATCH_1}")
        elseif(NOT item STREQUAL "" AND line MATCHES "^ +(.*)$")
            string(APPEND item " ${CMAKE_MATCH_1}")
        else()
            tarvo_end_item()
        endif()
    endforeach()
    tarvo_end_release()

    if(snapshot)
        if(NOT date MATCHES "^([0-9]+)-([0-9]+)-([0-9]+) ([0-9:]+)$")
            message(FATAL_ERROR "The time of a development build reads YYYY-MM-DD HH:MM:SS, "
                                "not \"${date}\"")
        endif()
        set(day "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
        tarvo_rfc2822(stamp ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
        string(PREPEND releases "    <release version=\"${version}\" date=\"${day}\" "
                                "type=\"development\"/>\n")
        string(PREPEND debian "tarvo (${version}) unstable; urgency=medium\n\n"
                              "  * A development build, from a commit after the last release.\n"
                              "\n -- ${maintainer}  ${stamp}\n\n")
    endif()
    foreach(var releases debian)
        string(REPLACE "@TARVO_SEMICOLON@" ";" ${var} "${${var}}")
        string(REPLACE "@TARVO_OPEN@" "[" ${var} "${${var}}")
        string(REPLACE "@TARVO_CLOSE@" "]" ${var} "${${var}}")
    endforeach()
    # The changelog ends with one line feed.
    string(REGEX REPLACE "\n+$" "\n" debian "${debian}")
    set(${releases_var} "${releases}" PARENT_SCOPE)
    set(${debian_var} "${debian}" PARENT_SCOPE)
endfunction()
