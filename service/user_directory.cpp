// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "user_directory.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace devservice {

namespace {

// Checks sign-ins against an account list that the constructor turns into SHA-256 digests under
// one random salt. authenticateBasic takes a header apart and hands name and password to
// authenticate, which hashes the offered password with that salt and compares the digests here.
// The comparison ORs the byte differences together rather than stopping at the first, and digests
// share one length, so the size check never ends it early.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace

UserDirectory::UserDirectory(const QList<UserAccount>& accounts) {
    salt_.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt_.data()),
                                          salt_.size() / static_cast<qsizetype>(sizeof(quint32)));
    // The salt must be filled before this loop, because digest() reads it; changing it later would
    // make the stored digests unmatchable.
    for (const UserAccount& account : accounts) {
        entries_.push_back({account.name, digest(account.password)});
    }
    unknownUserDigest_ = digest(QString::fromLatin1(salt_.toHex()));
}

QByteArray UserDirectory::digest(const QString& password) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt_);
    hash.addData(password.toUtf8());
    return hash.result();
}

bool UserDirectory::authenticate(const QString& name, const QString& password) const {
    const QByteArray offered = digest(password);
    const Entry* found = nullptr;
    // The loop has no break, so of two entries with the same name the later one counts.
    for (const Entry& entry : entries_) {
        if (entry.name == name) {
            found = &entry;
        }
    }
    // The comparison runs before the null check, so an unknown name still goes through it.
    const bool matches = equalInConstantTime(found ? found->digest : unknownUserDigest_, offered);
    return found != nullptr && matches;
}

std::optional<QString> UserDirectory::authenticateBasic(const QByteArray& authorization) const {
    const QByteArray trimmed = authorization.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    if (space < 0 || trimmed.left(space).toLower() != "basic") {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(trimmed.mid(space + 1).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QString pair = QString::fromUtf8(*decoded);
    // Only the first colon separates, so "ann:a:b" gives the name "ann" and the password "a:b".
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        return std::nullopt;
    }
    const QString name = pair.left(colon);
    if (!authenticate(name, pair.mid(colon + 1))) {
        return std::nullopt;
    }
    return name;
}

QStringList UserDirectory::names() const {
    QStringList result;
    for (const Entry& entry : entries_) {
        result << entry.name;
    }
    return result;
}

bool UserDirectory::isValidName(const QString& name) {
    // The first character may not be a dot, which rules out "." and "..".
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,63}$"));
    return pattern.match(name).hasMatch();
}

} // namespace devservice
