// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <utility>

// A property's value as the views last saw it. A refresh offers the value of now: the property's
// change signal goes out only when that differs, so a binding is re-evaluated only for a change.
template <typename T> class ShownValue {
public:
    // Keeps `now` and tells whether it differs from what was shown.
    bool update(T now) {
        if (now == value_)
            return false;
        value_ = std::move(now);
        return true;
    }

private:
    T value_{};
};
