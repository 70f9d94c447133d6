// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/note_save_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <map>

// Shared with the running saves, so that a save finishing after the queue is gone touches no
// freed memory.
struct NoteSaveQueue::Lanes {
    struct Lane {
        std::deque<std::coroutine_handle<>> waiting;
    };
    // A lane exists while a save of its path is under way; map nodes stay put while others come
    // and go.
    std::map<QString, Lane> byPath;
    bool closed = false;
};

namespace {

// Queues the save behind the one under way. It holds nothing that needs destroying: g++ 12 destroys
// an object made inside a co_await expression twice.
struct WaitForTurn {
    NoteSaveQueue::Lanes::Lane* lane;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { lane->waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

// Hands the turn to the next waiting save, on the next turn of the event loop so that the
// finished save's reply is handled first.
void passTurn(const std::shared_ptr<NoteSaveQueue::Lanes>& lanes, const QString& path) {
    const auto lane = lanes->byPath.find(path);
    if (lane->second.waiting.empty()) {
        lanes->byPath.erase(lane);
        return;
    }
    const std::coroutine_handle<> next = lane->second.waiting.front();
    lane->second.waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [lanes, next] {
            if (!lanes->closed)
                next.resume();
        },
        Qt::QueuedConnection);
}

} // namespace

NoteSaveQueue::NoteSaveQueue()
    : lanes_(std::make_shared<Lanes>()) {}

NoteSaveQueue::~NoteSaveQueue() {
    lanes_->closed = true;
}

QCoro::Task<ApiResponse<>> NoteSaveQueue::save(QString path, Send send) {
    const std::shared_ptr<Lanes> lanes = lanes_;
    // The turn is this save's at once when no save of the path is under way.
    const auto [lane, free] = lanes->byPath.try_emplace(path);
    if (!free)
        co_await WaitForTurn{&lane->second};
    ApiResponse<> response = co_await send();
    passTurn(lanes, path);
    co_return response;
}
