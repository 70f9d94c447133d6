// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "notes_store.h"

#include "demo_content.h"
#include "service_time.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace devservice {

namespace {

// Keeps each user's notes as files below a root folder and guards how they are reached and
// changed. Reading, writing and renaming first turn a note path into a file path through
// `resolve`, which refuses a path that leads out of the user's folder. A change then goes through
// length checks and a comparison of entity tags with the bytes now on disk, and only after these
// does it touch the disk. The class holds no state but the root, so the files themselves are the
// truth. `resolve` needs the user's folder to exist, so `prepareUser` has to come first.
bool isInside(const QString& canonicalPath, const QString& canonicalRoot) {
    // The added slash makes the prefix end at a whole name: without it "/notes/anna2/x" would
    // count as inside "/notes/anna".
    return canonicalPath == canonicalRoot ||
           canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

bool isValidComponent(const QString& component) {
    return !component.isEmpty() && component != QLatin1String(".") &&
           component != QLatin1String("..") && !component.contains(QLatin1Char('/')) &&
           !component.contains(QChar(u'\0'));
}

// The front matter block of a note, with its closing line and line feed, or an empty text.
QString frontMatterOf(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines[0].trimmed() != QLatin1String("---")) {
        return {};
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QLatin1String("---")) {
            return lines.mid(0, i + 1).join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    return {};
}

// Calls itself for each folder, with `relative` growing by one name per level, so that "path"
// stays relative to the user's folder and can be sent back as a note path.
Json treeOf(const QString& folder, const QString& relative) {
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.isDir() != b.isDir()) {
            return a.isDir();
        }
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    Json list = Json::array();
    for (const QFileInfo& info : entries) {
        // Links have to be skipped before the `isDir` test below, which follows them: a link to a
        // parent folder would otherwise make the recursion run in a circle.
        if (info.isSymLink() || info.fileName().startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString path =
            relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
        Json entry = {{"name", toStd(info.fileName())},
                      {"type", info.isDir() ? "folder" : "file"},
                      {"path", toStd(path)}};
        if (info.isDir()) {
            entry["children"] = treeOf(info.filePath(), path);
        }
        entry["last_modified"] = toStd(isoTimestamp(info.lastModified()));
        list.push_back(std::move(entry));
    }
    return list;
}

// How a note as it stands meets a condition.
enum class Check { Passes, Changed, Exists };

bool isWeak(const QByteArray& tag) {
    return tag.startsWith("W/");
}

QByteArray opaqueTag(const QByteArray& tag) {
    return isWeak(tag) ? tag.mid(2) : tag;
}

// `etag` is empty for a folder, which no tag but "*" matches.
Check check(const NotesStore::Condition& condition, bool exists, const QByteArray& etag) {
    // If-Match is tested first, so a change that fails both conditions is reported as Changed. On
    // a missing note nothing matches, not even "*", and an empty list of tags fails too.
    if (const auto& tags = condition.ifMatch) {
        const bool matches =
            exists && std::any_of(tags->begin(), tags->end(), [&](const auto& tag) {
                return tag == "*" || (!etag.isEmpty() && !isWeak(tag) && tag == etag);
            });
        if (!matches) {
            return Check::Changed;
        }
    }
    // Here a match is the failure. With "*" the write passes only while no note exists, which lets
    // a client create a note without replacing one.
    if (const auto& tags = condition.ifNoneMatch) {
        const bool matches =
            exists && std::any_of(tags->begin(), tags->end(), [&](const auto& tag) {
                return tag == "*" || (!etag.isEmpty() && opaqueTag(tag) == opaqueTag(etag));
            });
        if (matches) {
            return Check::Exists;
        }
    }
    return Check::Passes;
}

enum class Fit { Fits, NameTooLong, PathTooLong };

// Whether the file system takes `names` as names and `filePath` as a path. Measured before
// anything is made, so that a path refused halfway leaves no folders behind.
Fit fitOf(const QStringList& names, const QString& filePath, qsizetype maxNameBytes) {
    for (const QString& name : names) {
        if (QFile::encodeName(name).size() > maxNameBytes) {
            return Fit::NameTooLong;
        }
    }
    // PATH_MAX counts the closing NUL.
    return QFile::encodeName(filePath).size() < PATH_MAX ? Fit::Fits : Fit::PathTooLong;
}

// Whether a file, not a folder, stands at one of the folders on the way to the note.
bool runsThroughFile(QString current, const QStringList& components) {
    // The last component is left out, as it is the note itself. The first missing folder ends the
    // walk, because nothing can stand below it.
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        current += QLatin1Char('/') + components[i];
        const QFileInfo info(current);
        if (!info.exists()) {
            return false;
        }
        if (!info.isDir()) {
            return true;
        }
    }
    return false;
}

// An empty file gives an empty array, which is not the same as none, the sign of a file that could
// not be opened.
std::optional<QByteArray> readFile(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

// QSaveFile writes to a temporary file and puts it in place at `commit`, so a failed write leaves
// the old note whole. `commit` also returns false after an earlier write error, which is why the
// result of `write` is not tested on its own.
bool writeFile(const QString& filePath, const QByteArray& bytes) {
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(bytes);
    return file.commit();
}

} // namespace

NotesStore::NotesStore(QString root)
    : root_(std::move(root)) {}

QByteArray NotesStore::etagOf(const QByteArray& bytes) {
    return '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '"';
}

QString NotesStore::userRoot(const QString& user) const {
    return root_ + QLatin1Char('/') + user;
}

qsizetype NotesStore::maxNameBytes() const {
    // `pathconf` returns -1 both on an error and when there is no fixed limit; NAME_MAX stands in
    // for either.
    const long limit = ::pathconf(QFile::encodeName(root_).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

void NotesStore::prepareUser(const QString& user) {
    const QString folder = userRoot(user);
    // An existing folder is left as it is, so demo notes that a user has deleted do not come back.
    if (QFileInfo::exists(folder)) {
        return;
    }
    QDir().mkpath(folder);
    for (const DemoNote& note : demoNotes()) {
        const QString filePath = folder + QLatin1Char('/') + note.path;
        QDir().mkpath(QFileInfo(filePath).path());
        writeFile(filePath, note.text.toUtf8());
    }
}

bool NotesStore::isWellFormedPath(const QString& path) {
    // Splitting turns the refused forms into empty components: "/a" gives "" and "a", "a/" gives
    // "a" and "", and an empty path gives one "".
    const QStringList components = path.split(QLatin1Char('/'));
    return std::all_of(components.begin(), components.end(), isValidComponent);
}

std::optional<QString> NotesStore::resolve(const QString& user, const QString& path) const {
    if (!isWellFormedPath(path)) {
        return std::nullopt;
    }
    const QStringList components = path.split(QLatin1Char('/'));
    const QString base = userRoot(user);
    // `canonicalFilePath` is empty for a path that does not exist, so nothing resolves for a user
    // without a folder. The root is made canonical too, since it may itself lie behind a link.
    const QString canonicalRoot = QFileInfo(base).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return std::nullopt;
    }
    // Every existing step must stay inside; a link anywhere on the way is followed and checked,
    // and a dangling one is refused because writing through it would create its target.
    QString current = base;
    for (const QString& component : components) {
        current += QLatin1Char('/') + component;
        const QFileInfo info(current);
        // Links are tested first because `exists` looks at the target: a dangling link would
        // otherwise pass for a missing step and end the walk as accepted.
        if (info.isSymLink()) {
            if (!info.exists() || !isInside(info.canonicalFilePath(), canonicalRoot)) {
                return std::nullopt;
            }
        } else if (!info.exists()) {
            // Nothing below a missing step can exist, so there is no link left to check. The path
            // is still returned, which lets `write` create new notes and folders.
            break;
        } else if (!isInside(info.canonicalFilePath(), canonicalRoot)) {
            return std::nullopt;
        }
    }
    return base + QLatin1Char('/') + path;
}

Json NotesStore::tree(const QString& user) const {
    return treeOf(userRoot(user), QString());
}

std::optional<QByteArray> NotesStore::read(const QString& user, const QString& path) const {
    const auto filePath = resolve(user, path);
    if (!filePath) {
        return std::nullopt;
    }
    if (!QFileInfo(*filePath).isFile()) {
        return std::nullopt;
    }
    return readFile(*filePath);
}

NotesStore::WriteResult NotesStore::write(const QString& user, const QString& path,
                                          const QString& content, const Condition& condition,
                                          QByteArray* etag) {
    QByteArray unused;
    QByteArray& tag = etag ? *etag : unused;
    // Cleared at once, so that the early returns below leave no old value in the caller's
    // variable.
    tag.clear();
    const auto filePath = resolve(user, path);
    if (!filePath) {
        return WriteResult::NotFound;
    }
    const QStringList components = path.split(QLatin1Char('/'));
    switch (fitOf(components, *filePath, maxNameBytes())) {
    case Fit::NameTooLong:
        return WriteResult::NameTooLong;
    case Fit::PathTooLong:
        return WriteResult::PathTooLong;
    case Fit::Fits:
        break;
    }
    if (runsThroughFile(userRoot(user), components)) {
        return WriteResult::ThroughFile;
    }
    const QFileInfo info(*filePath);
    if (info.isDir()) {
        return WriteResult::IsFolder;
    }
    std::optional<QByteArray> stored;
    if (info.isFile()) {
        stored = readFile(*filePath);
        if (!stored) {
            return WriteResult::Failed;
        }
        // The tag is of the bytes on disk now. It goes to the caller as it stands if the condition
        // fails.
        tag = etagOf(*stored);
    }
    switch (check(condition, stored.has_value(), tag)) {
    case Check::Changed:
        return WriteResult::Changed;
    case Check::Exists:
        return WriteResult::Exists;
    case Check::Passes:
        break;
    }
    // From here on the old tag no longer applies, and a write that fails must report none.
    tag.clear();
    QString text = content;
    // Stored "---\na: 1\n---\nOld" and new content "New" give "---\na: 1\n---\nNew". Content with
    // a front matter block of its own replaces the stored one.
    if (stored && frontMatterOf(content).isEmpty()) {
        text = frontMatterOf(QString::fromUtf8(*stored)) + content;
    }
    const QByteArray bytes = text.toUtf8();
    if (!QDir().mkpath(info.path()) || !writeFile(*filePath, bytes)) {
        return WriteResult::Failed;
    }
    // Taken from the merged bytes, not from `content`, so that it equals the tag a later read
    // gives.
    tag = etagOf(bytes);
    return WriteResult::Written;
}

NotesStore::RenameResult NotesStore::rename(const QString& user, const QString& path,
                                            const QString& newName,
                                            const std::optional<QByteArrayList>& ifMatch) {
    const auto from = resolve(user, path);
    if (!from || !QFileInfo::exists(*from)) {
        return {RenameStatus::NotFound, {}, {}};
    }
    const bool isFolder = QFileInfo(*from).isDir();
    QString name = newName;
    if (!isFolder && !name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
        name += QLatin1String(".md");
    }
    // The name as given is tested, not the one with ".md" added: the suffix would turn an empty
    // name into ".md". Names led by a dot are refused, and `tree` would not list them.
    if (!isValidComponent(newName) || newName.startsWith(QLatin1Char('.'))) {
        return {RenameStatus::InvalidName, {}, {}};
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For path "a/b.md" and name "c.md" the slash is at 1, so `left(2)` keeps "a/" and the result
    // is "a/c.md".
    const QString newPath = slash < 0 ? name : path.left(slash + 1) + name;
    const auto to = resolve(user, newPath);
    if (!to) {
        return {RenameStatus::InvalidName, {}, {}};
    }
    switch (fitOf({name}, *to, maxNameBytes())) {
    case Fit::NameTooLong:
        return {RenameStatus::NameTooLong, {}, {}};
    case Fit::PathTooLong:
        return {RenameStatus::PathTooLong, {}, {}};
    case Fit::Fits:
        break;
    }
    QByteArray etag;
    if (!isFolder) {
        const auto bytes = readFile(*from);
        if (!bytes) {
            return {RenameStatus::Failed, {}, {}};
        }
        etag = etagOf(*bytes);
    }
    // A folder has an empty tag, so of the If-Match values only "*" lets it pass.
    if (check({ifMatch, std::nullopt}, true, etag) != Check::Passes) {
        return {RenameStatus::Changed, {}, etag};
    }
    // This has to come before the test of the target, where a note renamed to its own name would
    // find itself and be reported as Exists. It also covers "b" given for "b.md".
    if (newPath == path) {
        return {RenameStatus::Renamed, newPath, etag};
    }
    const QFileInfo target(*to);
    if (target.exists() || target.isSymLink()) {
        return {RenameStatus::Exists, {}, {}};
    }
    if (!QDir().rename(*from, *to)) {
        return {RenameStatus::Failed, {}, {}};
    }
    // Renaming leaves the bytes alone, so the tag taken before it still holds.
    return {RenameStatus::Renamed, newPath, etag};
}

} // namespace devservice
