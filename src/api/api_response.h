// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <variant>

// Request headers by name, as the caller hands them to every REST call.
using HttpHeaders = QMap<QString, QString>;

// The outcome of one REST call. Calls never throw: every failure, the network's included, arrives
// here with a text ready for the user. Calls that give no data use the default `std::monostate`.
template <typename T = std::monostate> struct ApiResponse {
    // The service answered with the call's success status.
    bool success = false;
    // Set only on success, and only by calls that give data.
    std::optional<T> data;
    // What went wrong; none on success.
    std::optional<QString> errorMessage;
    // The service answered 401: the caller signs the user out.
    bool isUnauthorized = false;
    // The note's version as the service names it (its ETag), when the answer carries one.
    std::optional<QString> etag;
    // The service answered 412: the note changed since the version the request named, or it
    // exists already where the request wanted none.
    bool isConflict = false;
};
