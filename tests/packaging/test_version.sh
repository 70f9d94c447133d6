#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Tarvo developers
# SPDX-License-Identifier: Apache-2.0

# The version that cmake/TarvoVersion.cmake gives a tree, in repositories made here: a release
# tag, commits after it, a shallow clone without tags, no git at all. Every later commit must get
# a version that Debian sorts after the one before, or apt keeps the old build.
set -euo pipefail
module=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_AUTHOR_NAME=Test GIT_AUTHOR_EMAIL=test@example.invalid
export GIT_COMMITTER_NAME=Test GIT_COMMITTER_EMAIL=test@example.invalid
export GIT_CONFIG_NOSYSTEM=1 HOME=$work

failures=0
version_of() {
    cmake -DSOURCE_DIR="$1" -DFALLBACK=0.1.0 -P "$module"
}
expect() {
    local what=$1 got=$2 want=$3
    if [[ $got != $want ]]; then
        echo "FAIL: $what: got \"$got\", want \"$want\""
        failures=$((failures + 1))
    fi
}
sorts_before() {
    local what=$1 older=$2 newer=$3
    if ! dpkg --compare-versions "$older" lt "$newer"; then
        echo "FAIL: $what: \"$older\" does not sort before \"$newer\""
        failures=$((failures + 1))
    fi
}
# A commit at a given time; the time zone is not UTC, as a developer's often is not.
commit_at() {
    local dir=$1 when=$2 message=${3:-"at $2"}
    echo "$message" >>"$dir/file"
    git -C "$dir" add file
    GIT_AUTHOR_DATE=$when GIT_COMMITTER_DATE=$when git -C "$dir" commit -qm "$message"
}
short() { git -C "$1" rev-parse --short=7 HEAD; }

mkdir "$work/plain"
expect "sources without git" "$(version_of "$work/plain")" "0.1.0"

repo=$work/repo
git init -q "$repo"
commit_at "$repo" "2027-01-02T23:30:00+0200"
expect "no tag yet" "$(version_of "$repo")" "0.1.0+git20270102.213000.$(short "$repo")"

git -C "$repo" tag v0.1.0
expect "the tagged commit" "$(version_of "$repo")" "0.1.0"

# Two commits of one day, the second one's hash ordered before the first one's, so that only the
# time can order them.
commit_at "$repo" "2027-01-03T09:00:00+0100"
first=$(version_of "$repo")
expect "a commit after the tag" "$first" "0.1.0+git20270103.080000.$(short "$repo")"
first_hash=$(short "$repo")
for i in $(seq 64); do
    commit_at "$repo" "2027-01-03T11:45:10+0100" "second, try $i"
    [[ $(short "$repo") < $first_hash ]] && break
    git -C "$repo" reset -q --hard HEAD~1
done
[[ $(short "$repo") < $first_hash ]] || { echo "FAIL: no second commit with a lower hash"; exit 1; }
second=$(version_of "$repo")
sorts_before "the tag, then a commit after it" "0.1.0" "$first"
sorts_before "two commits of one day" "$first" "$second"
expect "the same commit, twice" "$(version_of "$repo")" "$second"

git -C "$repo" tag v0.2.0
sorts_before "a commit, then the next tag" "$second" "$(version_of "$repo")"
commit_at "$repo" "2027-01-04T00:00:00+0000"
expect "a commit after the second tag" "$(version_of "$repo")" "0.2.0+git20270104.000000.$(short "$repo")"

# As CI clones: one commit deep, no tags. The number falls back to the one in CMake.
git clone -q --depth 1 --no-tags "file://$repo" "$work/shallow"
expect "a shallow clone without tags" "$(version_of "$work/shallow")" \
    "0.1.0+git20270104.000000.$(short "$repo")"

# A release's sources unpacked inside some other repository are no tree of ours.
mkdir "$repo/unpacked"
expect "sources inside another repository" "$(version_of "$repo/unpacked")" "0.1.0"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all versions as expected"
