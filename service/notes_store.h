// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "json_util.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

namespace devservice {

// Each user's notes as files under ROOT/NAME/. A note path is relative to that folder; every
// operation refuses a path that could reach outside it (an absolute path, "." or ".." components,
// empty components, a symbolic link that leads out or dangles), and the REST layer answers such
// a path with 404, like a note that does not exist.
//
// Each note has an entity tag of its stored bytes, so that a client can change a note only as it
// last read it: two windows that save one note would otherwise each replace the other's text.
class NotesStore {
public:
    explicit NotesStore(QString root);

    // A strong entity tag of a note's bytes: a quoted digest, the same for the same bytes.
    static QByteArray etagOf(const QByteArray& bytes);

    // What a change asks of the note as it stands, from HTTP's If-Match and If-None-Match: none
    // for a header that was not sent, else its entity tags as sent (quotes and "W/" kept) or the
    // one element "*" for any note. If-Match compares strongly, so a weak tag never matches;
    // If-None-Match compares weakly.
    struct Condition {
        std::optional<QByteArrayList> ifMatch;
        std::optional<QByteArrayList> ifNoneMatch;
    };

    // Creates the user's folder, with the demo notes when it did not exist yet.
    void prepareUser(const QString& user);

    // The notes tree: an array of {"name", "type", "path", "children" (folders only),
    // "last_modified"}, folders first, then by name. Hidden entries and symbolic links are left
    // out.
    Json tree(const QString& user) const;

    std::optional<QByteArray> read(const QString& user, const QString& path) const;

    // NameTooLong: a name in the path is longer than maxNameBytes(); PathTooLong: the path as a
    // whole is longer than the file system takes. ThroughFile: a note stands where the path
    // needs a folder. Changed and Exists: the note failed If-Match or If-None-Match.
    enum class WriteResult {
        Written,
        NotFound,
        IsFolder,
        ThroughFile,
        NameTooLong,
        PathTooLong,
        Changed,
        Exists,
        Failed
    };
    // Creates missing folders on the way. Front matter that the stored note has is kept when the
    // new text brings none, since the client shows and saves notes without it. The condition is
    // checked and the note written in one call, with nothing in between. `etag`, when given, is
    // set to the stored note's tag: the new one once written, the current one when the
    // condition fails on a note that exists, and empty otherwise.
    WriteResult write(const QString& user, const QString& path, const QString& content,
                      const Condition& condition = {}, QByteArray* etag = nullptr);

    enum class RenameStatus {
        Renamed,
        NotFound,
        InvalidName,
        NameTooLong,
        PathTooLong,
        Changed,
        Exists,
        Failed
    };
    struct RenameResult {
        RenameStatus status = RenameStatus::Failed;
        QString newPath;
        // The note's tag when renamed, or its current one when it Changed; empty for a folder.
        QByteArray etag;
    };
    // Renames the file or folder at `path` within its folder, when it passes `ifMatch` (as in
    // Condition). A note's new name gets ".md" when it has none.
    RenameResult rename(const QString& user, const QString& path, const QString& newName,
                        const std::optional<QByteArrayList>& ifMatch = std::nullopt);

    // The longest name, in bytes of UTF-8, that the notes folder's file system takes.
    qsizetype maxNameBytes() const;

    // Whether a path has the form of a note path: relative, "/"-separated, without empty, "." or
    // ".." components. Links on the way are checked by `resolve`.
    static bool isWellFormedPath(const QString& path);

    // The absolute file path that a note path names, or none when the path is refused.
    std::optional<QString> resolve(const QString& user, const QString& path) const;

private:
    QString userRoot(const QString& user) const;
    QString root_;
};

} // namespace devservice
