// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "notes/notes_service.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

// Answers path questions by walking the JSON tree one folder name at a time, and keeps the panel's
// back history. Paths are split into components, the walk ends at an entry list or fails, and the
// queries read that end: one lists and sorts, others test for existence or climb to an ancestor.
// Members are read through a helper that yields nothing for a wrong type, so malformed entries
// simply fail to match. The text views it returns point into the tree, and are valid only while
// the entry is unchanged.
std::optional<std::string_view> textMember(const Json& entry, const char* key) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return std::nullopt;
    }
    return std::string_view(it->get_ref<const std::string&>());
}

// An absent type never equals "folder", so an entry without one is treated as a note.
bool isFolder(const Json& entry) {
    return textMember(entry, "type") == std::string_view("folder");
}

// A leading "/" becomes a component of its own, which keeps absolute paths apart from relative
// ones: "/a//b/" gives "/", "a", "b".
QStringList pathComponents(const QString& path) {
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/'))) {
        components.prepend(QStringLiteral("/"));
    }
    return components;
}

QString joinComponents(const QStringList& components) {
    // The root component is written once and left out of the join, otherwise "/a" would come back
    // as "//a".
    if (!components.isEmpty() && components.first() == QLatin1String("/")) {
        return QLatin1Char('/') + components.mid(1).join(QLatin1Char('/'));
    }
    return components.join(QLatin1Char('/'));
}

// The path without its last component; "." for one component; "." and "/" are their own parents.
QString parentOf(const QString& path) {
    QStringList components = pathComponents(path);
    // "/" is a single component as well, so it has to be caught before the size test turns it into
    // ".".
    if (components == QStringList{QStringLiteral("/")}) {
        return QStringLiteral("/");
    }
    if (components.size() <= 1) {
        return QStringLiteral(".");
    }
    components.removeLast();
    return joinComponents(components);
}

// Where a folder walk ends: not found, or the folder's entry list (none for a folder without
// children).
template <typename J> struct WalkEnd {
    bool found = false;
    J* entries = nullptr;
};

// Enters, for each component, the first folder of the current list with exactly that name.
template <typename J> WalkEnd<J> walkFolders(J& tree, const QStringList& components) {
    J* entries = tree.is_array() ? &tree : nullptr;
    for (const QString& component : components) {
        // The previous folder had no entry list, yet a component is left, so the path leads
        // nowhere.
        if (!entries) {
            return {};
        }
        const std::string name = component.toStdString();
        J* folder = nullptr;
        for (J& entry : *entries) {
            if (isFolder(entry) && textMember(entry, "name") == std::string_view(name)) {
                // With duplicate names the first folder wins; the walk does not come back to try a
                // later one when a deeper component is missing.
                folder = &entry;
                break;
            }
        }
        if (!folder) {
            return {};
        }
        const auto children = folder->find("children");
        // A missing list is not a failure yet: if this was the last component, the folder is found
        // with null entries.
        entries = children != folder->end() && children->is_array() ? &*children : nullptr;
    }
    return {.found = true, .entries = entries};
}

// Folders first, then by lower-cased name compared by UTF-16 code unit; an absent name sorts as
// the empty text.
void sortEntries(Json& entries) {
    struct Key {
        bool folder;
        QString name;
    };
    // Keys are built once per entry, so comparisons need not decode and lower-case the names
    // again.
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (const Json& entry : entries) {
        const auto name = textMember(entry, "name");
        keys.push_back(
            {isFolder(entry),
             name ? QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size())).toLower()
                  : QString()});
    }
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Positions are sorted, not entries, so each key stays tied to its entry. Being stable, the
    // sort leaves names that differ only in case, such as "Plan" and "plan", in their former
    // order.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        if (keys[a].folder != keys[b].folder) {
            return keys[a].folder;
        }
        return keys[a].name < keys[b].name;
    });
    Json sorted = Json::array();
    for (const std::size_t index : order) {
        // This leaves a moved-from value behind, which is harmless because each index occurs once
        // and the whole list is replaced below.
        sorted.push_back(std::move(entries[index]));
    }
    entries = std::move(sorted);
}

} // namespace

Json NotesService::getChildrenForPath(const QString& folderPath, Json& tree) {
    // "." is handled here because the walk would look for a folder of that name.
    const WalkEnd<Json> end =
        folderPath == QLatin1String(".")
            ? WalkEnd<Json>{.found = true, .entries = tree.is_array() ? &tree : nullptr}
            : walkFolders(tree, pathComponents(folderPath));
    Json children = Json::array();
    if (!end.entries) {
        return children;
    }
    sortEntries(*end.entries);
    // The result holds copies, so changing it leaves the tree alone. Entries that are not objects
    // are left out of it but stay in the tree.
    for (const Json& entry : *end.entries) {
        if (entry.is_object()) {
            children.push_back(entry);
        }
    }
    return children;
}

bool NotesService::pathExistsInTree(const QString& path, const Json& tree) {
    return path == QLatin1String(".") || walkFolders(tree, pathComponents(path)).found;
}

bool NotesService::noteExistsInTree(const QString& path, const Json& tree) {
    QStringList components = pathComponents(path);
    if (components.isEmpty()) {
        return false;
    }
    // For a top-level note no components remain, and the walk ends at the root list.
    const std::string name = components.takeLast().toStdString();
    const WalkEnd<const Json> end = walkFolders(tree, components);
    if (!end.entries) {
        return false;
    }
    return std::any_of(end.entries->begin(), end.entries->end(), [&name](const Json& entry) {
        return !isFolder(entry) && textMember(entry, "name") == std::string_view(name);
    });
}

QString NotesService::findDeepestExistingPath(const QString& path, const Json& tree) {
    QString current = path;
    while (current != QLatin1String(".")) {
        if (pathExistsInTree(current, tree)) {
            return current;
        }
        // If only "a" exists, "a/b/c" is tried, then "a/b", then "a", which is returned.
        QString parent = parentOf(current);
        // "/" is its own parent; without this test the loop would never end when the tree has no
        // such folder.
        if (parent == current) {
            break;
        }
        current = std::move(parent);
    }
    return QStringLiteral(".");
}

QString NotesService::getParentPath(const QString& path) {
    const QString parent = parentOf(path);
    return parent == path ? QStringLiteral(".") : parent;
}

QString NotesService::getLocationToPush(const std::optional<QString>& selectedNotePath,
                                        const QString& currentFolderPath) {
    // A note's path is returned without an added slash, while the folder forms below end in "/".
    if (selectedNotePath) {
        return *selectedNotePath;
    }
    if (currentFolderPath == QLatin1String(".")) {
        return QStringLiteral("./");
    }
    return currentFolderPath + QLatin1Char('/');
}

std::optional<QString> NotesNavigationStack::pop() {
    // takeLast requires a list that is not empty.
    if (stack_.isEmpty()) {
        return std::nullopt;
    }
    return stack_.takeLast();
}
