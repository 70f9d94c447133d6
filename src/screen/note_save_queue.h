// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_response.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Saves of one note go out one after another, in the order in which they were asked for, so the
// newest text always reaches the service last: two quick checkbox toggles can never leave the
// older text stored. Saves of different notes do not wait for each other.
class NoteSaveQueue {
public:
    using Send = std::function<QCoro::Task<ApiResponse<>>()>;

    NoteSaveQueue();
    // Saves still waiting for their turn are never sent.
    ~NoteSaveQueue();
    NoteSaveQueue(const NoteSaveQueue&) = delete;
    NoteSaveQueue& operator=(const NoteSaveQueue&) = delete;

    // Waits until every earlier save of `path` has its reply, then runs `send` and gives its
    // reply.
    QCoro::Task<ApiResponse<>> save(QString path, Send send);

    struct Lanes;

private:
    std::shared_ptr<Lanes> lanes_;
};
