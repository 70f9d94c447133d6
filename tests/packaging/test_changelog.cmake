# SPDX-FileCopyrightText: The Tarvo developers
# SPDX-License-Identifier: Apache-2.0

# CHANGELOG.md read into the AppStream releases and Debian's changelog: text that CMake's lists
# or XML would take apart, lines that must wrap, the days of the week, and the entry of a build
# between releases.
include(${MODULE})

set(failures 0)
macro(fail what)
    message("FAIL: ${what}")
    math(EXPR failures "${failures} + 1")
endmacro()
macro(expect_in what needle haystack)
    string(FIND "${haystack}" "${needle}" at)
    if(at EQUAL -1)
        fail("${what}: no \"${needle}\" in\n${haystack}")
    endif()
endmacro()

file(WRITE ${WORK}/CHANGELOG.md [=[
# Changelog

Text before the first version is not part of any.

## 0.2.0 (2028-02-29)

- Lists [with brackets; and semicolons] & <angle brackets>, `code` too.
- A long item that goes on and on, far past the eighty columns of a Debian changelog line,
  continued on a second line of the file, and on a third one that makes it longer still.
- One [unbalanced bracket
  and its item goes on.

## 0.1.0 (2027-01-03)

- The first.
]=])

tarvo_changelog(${WORK}/CHANGELOG.md 0.2.0 FALSE "" "M <m@example.invalid>" xml debian)
expect_in("XML-escaped item"
          "<li>Lists [with brackets; and semicolons] &amp; &lt;angle brackets&gt;, code too.</li>"
          "${xml}")
expect_in("Debian item" "  * Lists [with brackets; and semicolons] & <angle brackets>, code too.\n"
          "${debian}")
expect_in("an item continued on the next line" "<li>One [unbalanced bracket and its item goes on.</li>"
          "${xml}")
expect_in("a release and its day" "<release version=\"0.2.0\" date=\"2028-02-29\">" "${xml}")
expect_in("leap day" " -- M <m@example.invalid>  Tue, 29 Feb 2028 00:00:00 +0000\n" "${debian}")
expect_in("a Sunday" " -- M <m@example.invalid>  Sun, 03 Jan 2027 00:00:00 +0000\n" "${debian}")
expect_in("the newest first" "tarvo (0.2.0) unstable; urgency=medium\n\n  * Lists" "${debian}")
string(FIND "${xml}" "0.2.0" newest)
string(FIND "${xml}" "0.1.0" oldest)
if(NOT newest LESS oldest)
    fail("the releases newest first")
endif()
string(FIND "${xml}" "Text before" preamble)
if(NOT preamble EQUAL -1)
    fail("text before the first version left out")
endif()

string(REPEAT "[^\n]" 81 too_long)
string(REGEX MATCH "${too_long}[^\n]*" long_line "${debian}")
if(long_line)
    fail("a line of more than 80 characters: \"${long_line}\"")
endif()
expect_in("a long item wrapped under its text"
          "  * A long item that goes on and on, far past the eighty columns of a Debian\n    changelog"
          "${debian}")
if(debian MATCHES "\n\n\n")
    fail("two blank lines in a row")
endif()
if(NOT debian MATCHES "[^\n]\n$")
    fail("not one line feed at the end")
endif()

tarvo_changelog(${WORK}/CHANGELOG.md 0.2.0+git20280301.101500.abc1234 TRUE "2028-03-01 10:15:00"
                "M <m@x>"
                xml debian)
string(FIND "${xml}" "    <release version=\"0.2.0+git20280301.101500.abc1234\" date=\"2028-03-01\" type=\"development\"/>\n    <release version=\"0.2.0\"" snapshot_first)
if(NOT snapshot_first EQUAL 0)
    fail("the development build not first in the releases:\n${xml}")
endif()
string(FIND "${debian}" "tarvo (0.2.0+git20280301.101500.abc1234) unstable; urgency=medium\n" snapshot_entry)
if(NOT snapshot_entry EQUAL 0)
    fail("the development build not first in Debian's changelog:\n${debian}")
endif()
# Its time, later than the release's midnight, as lintian wants each entry newer than the last.
expect_in("its time" " -- M <m@x>  Wed, 01 Mar 2028 10:15:00 +0000\n\ntarvo (0.2.0)" "${debian}")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} failures")
endif()
