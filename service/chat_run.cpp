// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat_run.h"

#include "channel_session.h"

#include <QUuid>

namespace devservice {

namespace {

// The frame with "conversation_id" right after "type".
Json boundTo(qint64 conversationId, const Json& frame) {
    Json bound = {{"type", frame.value("type", Json())}, {"conversation_id", conversationId}};
    // A "conversation_id" in the frame itself would replace the one set above.
    for (const auto& [key, value] : frame.items()) {
        if (key != "type") {
            bound[key] = value;
        }
    }
    return bound;
}

} // namespace

ChatRun::ChatRun(RunHost& host, ServiceStore& store, QString user, qint64 conversationId,
                 QPointer<ChannelSession> origin, Script script, QObject* parent)
    : QObject(parent)
    , host_(host)
    , store_(store)
    , user_(std::move(user))
    , conversationId_(conversationId)
    , origin_(std::move(origin))
    , steps_(std::move(script)) {
    // Each step has its own delay, so scheduleNext arms the timer anew for each one.
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5% early, and a rate limit's retry must not come before the
    // delay that the service announced.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ChatRun::runNext);
}

QString ChatRun::now() const {
    return store_.now(user_);
}

void ChatRun::start() {
    // Tokens are estimated as a quarter of the characters, rounded up: 8 give 2, 9 give 3, 0 give
    // 0. The figure is taken before the reply stores anything and stays the same for the whole
    // run.
    cacheReadTokens_ = (store_.historyCharacters(conversationId_) + 3) / 4;
    send({{"type", "conversation_status"}, {"is_processing", true}});
    scheduleNext();
}

void ChatRun::send(const Json& frame) {
    host_.sendToViewers(user_, conversationId_, boundTo(conversationId_, frame));
}

// Activity is reported after a successful write alone. The error goes back to the caller: `store`
// ends the reply over it, while failStream adds it to its own message.
std::optional<StoreError> ChatRun::write(const std::vector<HistoryEntry>& entries,
                                         bool countsAsActivity) {
    auto error = store_.appendEntries(conversationId_, entries);
    if (!error && countsAsActivity) {
        host_.conversationChanged(user_, conversationId_);
    }
    return error;
}

bool ChatRun::store(const std::vector<HistoryEntry>& entries, bool countsAsActivity) {
    if (const auto error = write(entries, countsAsActivity)) {
        failToStore(QStringLiteral("Could not store the reply"), *error);
        return false;
    }
    return true;
}

// The remaining steps, the approval and the open stream are dropped first, so nothing can continue
// the reply. The error must go out before finish(), which may start the next reply in this
// conversation.
void ChatRun::failToStore(const QString& what, const StoreError& error) {
    if (finished_) {
        return;
    }
    timer_.stop();
    steps_.clear();
    approval_.reset();
    stream_.reset();
    send({{"type", "message_error"},
          {"error_message", toStd(what + QStringLiteral(": ") + error.cause() + QLatin1Char('.'))},
          {"timestamp", toStd(now())}});
    finish();
}

// The steps keep their order at the front: with c and d left, playing a and b gives a, b, c, d.
void ChatRun::playNext(Script steps) {
    steps_.insert(steps_.begin(), std::make_move_iterator(steps.begin()),
                  std::make_move_iterator(steps.end()));
}

void ChatRun::resendHistory() {
    host_.resendHistory(user_, conversationId_);
}

// The time of the start is kept with the stream, and endStream stores the text under it.
void ChatRun::startStream() {
    stream_ = Stream{QStringLiteral("msg_") + QUuid::createUuid().toString(QUuid::Id128), now(),
                     QString()};
    send({{"type", "message_start"},
          {"message_id", toStd(stream_->messageId)},
          {"timestamp", toStd(stream_->timestamp)}});
}

void ChatRun::appendStream(const QString& delta) {
    if (!stream_) {
        return;
    }
    stream_->text += delta;
    send({{"type", "message_delta"},
          {"message_id", toStd(stream_->messageId)},
          {"delta", toStd(delta)}});
}

void ChatRun::endStream() {
    if (!stream_) {
        return;
    }
    // The stream is closed before its text is stored, so catchUpFrames cannot offer text that the
    // history already holds.
    const Stream stream = *std::exchange(stream_, std::nullopt);
    // An empty stream leaves no entry but still gets its "message_end". If storing fails, the
    // "message_error" has gone out in its place and the run is over.
    if (!stream.text.isEmpty() &&
        !store({{false, QStringLiteral("text"), stream.text, std::nullopt, stream.timestamp}},
               true)) {
        return;
    }
    send({{"type", "message_end"},
          {"message_id", toStd(stream.messageId)},
          {"token_usage",
           {{"new_tokens", (stream.text.size() + 3) / 4},
            {"cache_read_tokens", cacheReadTokens_}}}});
}

// The streamed text and the error are written in one call, text first. The run itself goes on:
// steps left in the script still play.
void ChatRun::failStream(const char* type, const QString& errorMessage) {
    std::vector<HistoryEntry> entries;
    if (stream_) {
        const Stream stream = *std::exchange(stream_, std::nullopt);
        if (!stream.text.isEmpty()) {
            entries.push_back(
                {false, QStringLiteral("text"), stream.text, std::nullopt, stream.timestamp});
        }
    }
    const QString timestamp = now();
    entries.push_back({false, QStringLiteral("error"), errorMessage, std::nullopt, timestamp});
    QString shown = errorMessage;
    if (const auto error = write(entries, true)) {
        shown += QStringLiteral(". It could not be stored: ") + error->cause() + QLatin1Char('.');
    }
    send({{"type", type}, {"error_message", toStd(shown)}, {"timestamp", toStd(timestamp)}});
}

// While `approval_` is set, scheduleNext does not arm the timer; that is the whole pause. The
// request frame is kept so that a channel that opens the conversation later can be shown it.
void ChatRun::awaitApproval(const QString& toolCallId, const Json& requestFrame, Script approved,
                            Script rejected) {
    approval_ = Approval{toolCallId, requestFrame, std::move(approved), std::move(rejected)};
    send(requestFrame);
}

void ChatRun::dropOrigin() {
    // The pointer is null once that channel is gone. The reply goes on either way.
    if (origin_) {
        origin_->abort();
    }
}

std::optional<QString> ChatRun::pendingApproval() const {
    return approval_ ? std::optional<QString>(approval_->toolCallId) : std::nullopt;
}

void ChatRun::resolveApproval(bool approved) {
    if (!approval_) {
        return;
    }
    // The approval must be cleared before scheduleNext, which would otherwise return without
    // arming the timer.
    Approval approval = *std::exchange(approval_, std::nullopt);
    playNext(std::move(approved ? approval.approved : approval.rejected));
    scheduleNext();
}

void ChatRun::cancel() {
    if (finished_) {
        return;
    }
    timer_.stop();
    steps_.clear();
    approval_.reset();
    if (stream_) {
        // If the text cannot be stored, endStream has already finished the run, and the finish()
        // below does nothing.
        endStream();
    } else {
        // No message is open, for example while an approval is pending, so the frame has a null id
        // and zero counts.
        send({{"type", "message_end"},
              {"message_id", nullptr},
              {"token_usage", {{"new_tokens", 0}, {"cache_read_tokens", 0}}}});
    }
    finish();
}

// Text streamed so far comes as a single delta: after "a", "b" and "c", a new viewer gets "abc".
std::vector<Json> ChatRun::catchUpFrames() const {
    std::vector<Json> frames;
    const auto bind = [this](const Json& frame) { return boundTo(conversationId_, frame); };
    if (stream_) {
        frames.push_back(bind({{"type", "message_start"},
                               {"message_id", toStd(stream_->messageId)},
                               {"timestamp", toStd(stream_->timestamp)}}));
        if (!stream_->text.isEmpty()) {
            frames.push_back(bind({{"type", "message_delta"},
                                   {"message_id", toStd(stream_->messageId)},
                                   {"delta", toStd(stream_->text)}}));
        }
    }
    if (approval_) {
        frames.push_back(bind(approval_->requestFrame));
    }
    return frames;
}

// The step just played may have ended the run or asked for an approval; both stop the script here.
// With no steps left, the run finishes at once, without a timer.
void ChatRun::scheduleNext() {
    if (finished_ || approval_) {
        return;
    }
    if (steps_.empty()) {
        finish();
        return;
    }
    timer_.start(steps_.front().delayMs);
}

void ChatRun::runNext() {
    if (steps_.empty()) {
        finish();
        return;
    }
    // The step is moved out of the queue before it acts, because its action may clear the queue or
    // put steps in front, which would destroy a step still running there.
    const RunStep step = std::move(steps_.front());
    steps_.pop_front();
    step.action(*this);
    scheduleNext();
}

// Runs once, however many paths lead here. The status goes out before the signal, since the hub
// may start the next reply while handling it; viewers then see false before the next true.
void ChatRun::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    timer_.stop();
    send({{"type", "conversation_status"}, {"is_processing", false}});
    emit finished();
}

} // namespace devservice
