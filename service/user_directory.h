// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace devservice {

struct UserAccount {
    QString name;
    QString password;
};

// The accounts the service accepts. Passwords are kept only as salted digests and compared in
// constant time, and an unknown name costs the same work as a known one.
class UserDirectory {
public:
    explicit UserDirectory(const QList<UserAccount>& accounts);

    bool authenticate(const QString& name, const QString& password) const;
    // The user that an "Authorization: Basic ..." header names, when its password is right.
    std::optional<QString> authenticateBasic(const QByteArray& authorization) const;
    QStringList names() const;

    // Names become folder names under the data folder, so only a safe alphabet is allowed.
    static bool isValidName(const QString& name);

private:
    QByteArray digest(const QString& password) const;

    struct Entry {
        QString name;
        QByteArray digest;
    };
    QByteArray salt_;
    std::vector<Entry> entries_;
    QByteArray unknownUserDigest_;
};

} // namespace devservice
