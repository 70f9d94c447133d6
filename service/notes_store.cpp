#include "notes_store.h"

#include "demo_content.h"
#include "service_time.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace devservice {

namespace {

bool isInside(const QString& canonicalPath, const QString& canonicalRoot) {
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

QString NotesStore::userRoot(const QString& user) const {
    return root_ + QLatin1Char('/') + user;
}

void NotesStore::prepareUser(const QString& user) {
    const QString folder = userRoot(user);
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
    const QStringList components = path.split(QLatin1Char('/'));
    return std::all_of(components.begin(), components.end(), isValidComponent);
}

std::optional<QString> NotesStore::resolve(const QString& user, const QString& path) const {
    if (!isWellFormedPath(path)) {
        return std::nullopt;
    }
    const QStringList components = path.split(QLatin1Char('/'));
    const QString base = userRoot(user);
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
        if (info.isSymLink()) {
            if (!info.exists() || !isInside(info.canonicalFilePath(), canonicalRoot)) {
                return std::nullopt;
            }
        } else if (!info.exists()) {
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
    QFile file(*filePath);
    if (!QFileInfo(*filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

NotesStore::WriteResult NotesStore::write(const QString& user, const QString& path,
                                          const QString& content) {
    const auto filePath = resolve(user, path);
    if (!filePath) {
        return WriteResult::NotFound;
    }
    const QFileInfo info(*filePath);
    if (info.isDir()) {
        return WriteResult::IsFolder;
    }
    QString text = content;
    if (info.isFile() && frontMatterOf(content).isEmpty()) {
        QFile existing(*filePath);
        if (existing.open(QIODevice::ReadOnly)) {
            text = frontMatterOf(QString::fromUtf8(existing.readAll())) + content;
        }
    }
    if (!QDir().mkpath(info.path())) {
        return WriteResult::Failed;
    }
    return writeFile(*filePath, text.toUtf8()) ? WriteResult::Written : WriteResult::Failed;
}

NotesStore::RenameResult NotesStore::rename(const QString& user, const QString& path,
                                            const QString& newName) {
    const auto from = resolve(user, path);
    if (!from || !QFileInfo::exists(*from)) {
        return {RenameStatus::NotFound, {}};
    }
    const bool isFolder = QFileInfo(*from).isDir();
    QString name = newName;
    if (!isFolder && !name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)) {
        name += QLatin1String(".md");
    }
    if (!isValidComponent(newName) || newName.startsWith(QLatin1Char('.'))) {
        return {RenameStatus::InvalidName, {}};
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString newPath = slash < 0 ? name : path.left(slash + 1) + name;
    if (newPath == path) {
        return {RenameStatus::Renamed, newPath};
    }
    const auto to = resolve(user, newPath);
    if (!to) {
        return {RenameStatus::InvalidName, {}};
    }
    const QFileInfo target(*to);
    if (target.exists() || target.isSymLink()) {
        return {RenameStatus::Exists, {}};
    }
    if (!QDir().rename(*from, *to)) {
        return {RenameStatus::Failed, {}};
    }
    return {RenameStatus::Renamed, newPath};
}

} // namespace devservice
