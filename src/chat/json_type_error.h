// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <stdexcept>
#include <string>

// A JSON member of another type than the reader allows.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string& what)
        : std::runtime_error(what) {}
};
