// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

using Json = nlohmann::ordered_json;

// Queries on the notes tree document: a JSON array of the root folder's entries, each an object
// with "name", "type" ("folder" or "file"), "path", "children" and "last_modified". Paths are
// "/"-separated and relative to the notes root, which is ".".
//
// The document comes from the service and is read defensively: an entry that is not an object is
// skipped, and "children" that is not an array, or a "name" or "type" that is not text, counts as
// absent.
class NotesService {
public:
    NotesService() = delete;

    // The selected-note path while the memory view is shown, and the path the memory data is
    // fetched under.
    static constexpr QLatin1String kMemoryMarker{"_MEMORY_"};
    // The current-folder value while the memory view is shown; links resolve against the root.
    static constexpr QLatin1String kMemoryPathMarker{"_MEMORY_PATH_MARKER_"};

    // The folder's entries, folders first, then by lower-cased name. The tree's own list is sorted
    // in place, so the tree keeps that order. An empty list when the folder does not exist.
    static Json getChildrenForPath(const QString& folderPath, Json& tree);
    // True for "." and for a path whose every component is a folder of the tree.
    static bool pathExistsInTree(const QString& path, const Json& tree);
    // True for a path whose every component but the last is a folder of the tree and whose last
    // names an entry there that is not a folder: a note that the panel can open.
    static bool noteExistsInTree(const QString& path, const Json& tree);
    // The path or its nearest ancestor that is a folder of the tree; "." at worst.
    static QString findDeepestExistingPath(const QString& path, const Json& tree);
    // The parent folder; "." for a top-level entry and wherever the parent would be the path.
    static QString getParentPath(const QString& path);
    // The back-history location for what the panel shows before it moves: the selected note's
    // path, else the current folder followed by "/" ("./" for the root).
    static QString getLocationToPush(const std::optional<QString>& selectedNotePath,
                                     const QString& currentFolderPath);
};

// The notes panel's back history. Unbounded; lives as long as the screen.
class NotesNavigationStack {
public:
    void push(QString location) { stack_.append(std::move(location)); }
    // The last location, removed; none when the history is empty.
    std::optional<QString> pop();
    bool isNotEmpty() const { return !stack_.isEmpty(); }

private:
    QList<QString> stack_;
};
