#pragma once

#include "json_util.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace devservice {

// Each user's notes as files under ROOT/NAME/. A note path is relative to that folder; every
// operation refuses a path that could reach outside it (an absolute path, "." or ".." components,
// empty components, a symbolic link that leads out or dangles), and the REST layer answers such
// a path with 404, like a note that does not exist.
class NotesStore {
public:
    explicit NotesStore(QString root);

    // Creates the user's folder, with the demo notes when it did not exist yet.
    void prepareUser(const QString& user);

    // The notes tree: an array of {"name", "type", "path", "children" (folders only),
    // "last_modified"}, folders first, then by name. Hidden entries and symbolic links are left
    // out.
    Json tree(const QString& user) const;

    std::optional<QByteArray> read(const QString& user, const QString& path) const;

    enum class WriteResult { Written, NotFound, IsFolder, Failed };
    // Creates missing folders on the way. Front matter that the stored note has is kept when the
    // new text brings none, since the client shows and saves notes without it.
    WriteResult write(const QString& user, const QString& path, const QString& content);

    enum class RenameStatus { Renamed, NotFound, InvalidName, Exists, Failed };
    struct RenameResult {
        RenameStatus status = RenameStatus::Failed;
        QString newPath;
    };
    // Renames the file or folder at `path` within its folder. A note's new name gets ".md" when
    // it has none.
    RenameResult rename(const QString& user, const QString& path, const QString& newName);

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
