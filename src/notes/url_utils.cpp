// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "notes/url_utils.h"

#include "notes/notes_service.h"

#include <QStringList>

namespace {

// Sorts link targets into notes and outside addresses by their text alone, then turns a note link
// into a path within the notes tree. Classification is a chain of tests in which the first match
// decides, so their order is part of the rule. Resolution picks a base folder from the selected
// note or the current folder, and joins the link to it; below the root, links with a slash are
// also normalised. Neither step checks that the note exists.
bool isWebAddress(const QString& target) {
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// "." components dropped, ".." removing the component before it (kept when there is none), runs
// of "/" made one, a trailing "/" dropped.
QString normalisePath(const QString& path) {
    QStringList kept;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".")) {
            continue;
        }
        // A ".." that was kept cannot be cancelled by the next one: "a/../../b" drops "a", keeps
        // the second ".." and gives "../b".
        if (component == QLatin1String("..") && !kept.isEmpty() &&
            kept.last() != QLatin1String("..")) {
            kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    const QString joined = kept.join(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/'))) {
        return QLatin1Char('/') + joined;
    }
    // A relative path that cancels out, such as "a/..", names the root.
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

} // namespace

bool isUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isLocalNoteLink(const QString& target) {
    if (isWebAddress(target)) {
        return false;
    }
    // Checked ahead of the scheme tests below, so this ending settles the matter for whatever is
    // not a web address.
    if (target.toLower().endsWith(QLatin1String(".md"))) {
        return true;
    }
    if (target.contains(QLatin1String("://"))) {
        return false;
    }
    // Needed before the dot test: "tel:123" has no dot and would pass as a note name.
    if (target.startsWith(QLatin1String("mailto:")) || target.startsWith(QLatin1String("tel:"))) {
        return false;
    }
    if (!target.contains(QLatin1Char('.'))) {
        return true;
    }
    if (target.endsWith(QLatin1String(".txt"))) {
        return true;
    }
    // With a dot left unexplained, a slash decides: "v1.2/plan" is a note, "example.com" is not.
    return target.contains(QLatin1Char('/'));
}

QString resolveNotePath(const QString& noteLink, const QString& currentFolderPath,
                        const std::optional<QString>& selectedNotePath) {
    // Links are relative to the folder of the note being read. The memory marker is no real path,
    // so it falls back to the current folder.
    const QString base = !selectedNotePath || *selectedNotePath == NotesService::kMemoryMarker
                             ? currentFolderPath
                             : NotesService::getParentPath(*selectedNotePath);
    const bool atRoot = base == QLatin1String(".") || base == NotesService::kMemoryPathMarker;

    if (!noteLink.contains(QLatin1Char('/'))) {
        return atRoot ? noteLink : base + QLatin1Char('/') + noteLink;
    }
    if (atRoot) {
        if (noteLink.startsWith(QLatin1String("./"))) {
            return noteLink.mid(2);
        }
        if (noteLink.startsWith(QLatin1String("../"))) {
            return noteLink.mid(3);
        }
        return noteLink;
    }
    // From base "work/a", "../b.md" is joined to "work/a/../b.md" and becomes "work/b.md". A link
    // with a leading "/" ignores the base and keeps its slash.
    return normalisePath(
        noteLink.startsWith(QLatin1Char('/')) ? noteLink : base + QLatin1Char('/') + noteLink);
}
