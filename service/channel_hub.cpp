// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel_hub.h"

#include "channel_session.h"
#include "scripted_assistant.h"
#include "user_directory.h"

#include <QUrlQuery>

#include <cstdio>

namespace devservice {

namespace {

// A frame member of the wrong kind; the frame is answered with an "error" and dropped.
struct FrameError {
    // Holds the reason alone, such as "approved" must be true or false; handleFrame puts "Could
    // not read the message: " in front of it.
    QString message;
};

// A missing key, null, a string and a number with a fraction part are all refused: 5 passes, but
// 5.0 is parsed as floating point and throws.
qint64 requireInteger(const Json& frame, const char* key) {
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_number_integer()) {
        throw FrameError{QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key))};
    }
    return it->get<qint64>();
}

// Absent and null both mean "not given". A value of another kind still throws, so a mistyped id is
// reported and not taken for a missing one.
std::optional<qint64> optionalInteger(const Json& frame, const char* key) {
    const auto it = frame.find(key);
    if (it == frame.end() || it->is_null()) {
        return std::nullopt;
    }
    return requireInteger(frame, key);
}

// An empty string passes; a caller that needs text must test for it itself, as handleChatMessage
// does.
QString requireString(const Json& frame, const char* key) {
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_string()) {
        throw FrameError{QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key))};
    }
    return toQt(it->get<std::string>());
}

// Nothing is converted: 0, 1 and "true" throw as a missing key does.
bool requireBool(const Json& frame, const char* key) {
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_boolean()) {
        throw FrameError{QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key))};
    }
    return it->get<bool>();
}

} // namespace

// The directory, the store and the assistant are held by reference and must outlive the hub.
ChannelHub::ChannelHub(const UserDirectory& users, ServiceStore& store,
                       const ScriptedAssistant& assistant, int pingIntervalMs,
                       qint64 maxMessageBytes, QObject* parent)
    : QObject(parent)
    , users_(users)
    , store_(store)
    , assistant_(assistant)
    , maxMessageBytes_(maxMessageBytes) {
    // This ping is an ordinary JSON text frame, not a WebSocket control frame, so clients see it
    // among their other messages.
    connect(&ping_, &QTimer::timeout, this, [this] {
        for (ChannelSession* session : std::as_const(sessions_)) {
            session->send({{"type", "ping"}});
        }
    });
    ping_.start(pingIntervalMs);
}

ChannelHub::~ChannelHub() {
    // Runs and channels report back to the hub; they go while it is still whole.
    for (const auto& [id, run] : runs_) {
        // Disconnecting first keeps a late signal from reaching runEnded, which would erase from
        // `runs_` while this loop walks it.
        run->disconnect(this);
        delete run;
    }
    for (ChannelSession* session : std::as_const(sessions_)) {
        // Deleting a session also destroys its socket, which may still report a disconnect; the
        // handler of `closed` would then change `sessions_` under this loop.
        session->disconnect(this);
        delete session;
    }
}

// FullyDecoded turns percent escapes back into characters before the check, so a name sent as
// a%40b is looked up as a@b. The path is tested first; on another path the directory is not asked.
// Either failure gives the same empty result.
std::optional<QString> ChannelHub::userOf(const QUrl& url) const {
    const QUrlQuery query(url);
    const QString user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    const QString password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    if (url.path() != QLatin1String("/ws") || !users_.authenticate(user, password)) {
        return std::nullopt;
    }
    return user;
}

bool ChannelHub::admits(const QUrl& url) const {
    return userOf(url).has_value();
}

// The order matters: the limits are set and the credentials checked first, then the session is
// registered and its signals are connected, and last comes the conversation to show. The broadcast
// of a newly created conversation can thus reach this channel too.
void ChannelHub::accept(std::unique_ptr<QWebSocket> socket) {
    // A frame is read whole before it counts towards its message, so frames have the bound too.
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxMessageBytes_));
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxMessageBytes_));
    // The bound of an HTTP request no longer applies; a frame waits in the buffer until it is
    // whole, so a smaller buffer would hold up one that the bound lets through.
    socket->setReadBufferSize(0);
    // The credentials are read again from the URL of the upgrade, so accept does not depend on its
    // caller having asked `admits`.
    const std::optional<QString> user = userOf(socket->requestUrl());
    if (!user) {
        // The closing handshake goes on after this function returns, so the unique_ptr must give
        // the socket up. The socket then deletes itself once disconnected, and that connection is
        // made before close() so that the signal cannot be missed.
        QWebSocket* refused = socket.release();
        connect(refused, &QWebSocket::disconnected, refused, &QObject::deleteLater);
        refused->close(QWebSocketProtocol::CloseCodePolicyViolated,
                       QStringLiteral("Invalid username or password"));
        return;
    }

    // The session takes over the socket and is a child of the hub. `sessions_` holds plain
    // pointers, so an entry must leave the list before its session is deleted.
    auto* session = new ChannelSession(std::move(socket), *user, this);
    sessions_.append(session);
    connect(session, &ChannelSession::frameReceived, this,
            [this, session](const QString& text) { handleFrame(*session, text); });
    connect(session, &ChannelSession::binaryFrameReceived, this, [this, session] {
        sendError(*session, QStringLiteral("Binary frames are not understood; send JSON text"));
    });
    // The session leaves the list at once, so no later broadcast writes to it. It is deleted
    // through the event loop because this handler runs inside a signal of that very session. A
    // reply it started goes on; the QPointers to the session become null.
    connect(session, &ChannelSession::closed, this, [this, session] {
        if (session->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
            std::fprintf(stderr,
                         "tarvo-devservice: closed a channel of %s: a message was longer than "
                         "%lld bytes\n",
                         qPrintable(session->user()), static_cast<long long>(maxMessageBytes_));
        }
        sessions_.removeAll(session);
        session->deleteLater();
    });

    // A returning user gets the conversation used last. A user without one gets a new
    // conversation, so that the channel has something to show.
    std::optional<qint64> conversationId = store_.lastUsedConversation(*user);
    if (!conversationId) {
        const auto created = store_.createConversation(*user);
        // The channel stays open without a conversation: its id is unset, but the client can still
        // send frames.
        if (const auto* error = std::get_if<StoreError>(&created)) {
            sendError(*session, QStringLiteral("Could not create a conversation: ") +
                                    error->cause() + QLatin1Char('.'));
            return;
        }
        const ConversationRecord& conversation = std::get<ConversationRecord>(created);
        // This goes to the new channel as well, which therefore hears of the conversation before
        // its "load_history" arrives.
        broadcastConversationUpdate(*user, "created", conversation);
        conversationId = conversation.id;
    }
    sendHistory(*session, *conversationId);
}

// The user alone decides who gets the frame, so a channel that shows no conversation yet receives
// it too.
void ChannelHub::broadcastConversationUpdate(const QString& user, const char* action,
                                             const ConversationRecord& conversation) {
    const Json frame = {{"type", "conversations_updated"},
                        {"action", action},
                        {"conversation", toJson(conversation)}};
    for (ChannelSession* session : std::as_const(sessions_)) {
        if (session->user() == user) {
            session->send(frame);
        }
    }
}

// A channel without a conversation holds an empty optional, which equals no id, so it gets nothing
// here.
void ChannelHub::sendToViewers(const QString& user, qint64 conversationId, const Json& frame) {
    for (ChannelSession* session : std::as_const(sessions_)) {
        if (session->user() == user && session->conversationId() == conversationId) {
            session->send(frame);
        }
    }
}

// Suppose one channel shows conversation 5, a second shows 7 and a third shows none. A change in 5
// sends activity to the second and third, as an empty optional differs from any id, and the unread
// count stays. Without the first channel the count would go up as well.
void ChannelHub::conversationChanged(const QString& user, qint64 conversationId) {
    const Json activity = {{"type", "conversation_activity"}, {"conversation_id", conversationId}};
    for (ChannelSession* session : std::as_const(sessions_)) {
        if (session->user() == user && session->conversationId() != conversationId) {
            session->send(activity);
        }
    }
    if (!isShown(user, conversationId)) {
        store_.incrementUnread(conversationId);
    }
}

// Going through sendHistory gives each viewer the status and the open stream or approval request
// again, not just the stored entries.
void ChannelHub::resendHistory(const QString& user, qint64 conversationId) {
    for (ChannelSession* session : std::as_const(sessions_)) {
        if (session->user() == user && session->conversationId() == conversationId) {
            sendHistory(*session, conversationId);
        }
    }
}

bool ChannelHub::isShown(const QString& user, qint64 conversationId) const {
    return std::any_of(sessions_.begin(), sessions_.end(), [&](const ChannelSession* session) {
        return session->user() == user && session->conversationId() == conversationId;
    });
}

// Setting the id first makes the session a viewer, so it gets the frames of later steps. The whole
// sequence runs in one call on the event loop, so no step of a reply can come in between, and
// later deltas continue exactly where the caught-up text stops.
void ChannelHub::sendHistory(ChannelSession& session, qint64 conversationId) {
    session.setConversationId(conversationId);
    store_.setLastUsedConversation(session.user(), conversationId);
    store_.markRead(conversationId);
    Json history = Json::array();
    for (const HistoryEntry& entry : store_.history(conversationId)) {
        history.push_back(toJson(entry));
    }
    session.send({{"type", "load_history"},
                  {"conversation_id", conversationId},
                  {"history", std::move(history)}});
    // A run stays in the map while it waits for an approval, so such a conversation is reported as
    // processing too.
    const auto run = runs_.find(conversationId);
    session.send({{"type", "conversation_status"},
                  {"conversation_id", conversationId},
                  {"is_processing", run != runs_.end()}});
    if (run != runs_.end()) {
        // Finished parts of the reply are in the history already; these frames add just the open
        // stream and the pending approval request.
        for (const Json& frame : run->second->catchUpFrames()) {
            session.send(frame);
        }
    }
}

// The error goes to the channel that caused it, and the channel stays open.
void ChannelHub::sendError(ChannelSession& session, const QString& message) {
    session.send({{"type", "error"}, {"error", toStd(message)}});
}

// Problems with the text as a whole are answered here; problems with single members arrive as
// FrameError. The handlers read the members they need before they change anything, so a frame
// refused that way leaves no half-done work.
void ChannelHub::handleFrame(ChannelSession& session, const QString& text) {
    const ParsedJson parsed = parseJson(text.toUtf8());
    if (parsed.tooDeep) {
        sendError(session, QStringLiteral("Could not read the message: it nests arrays and "
                                          "objects deeper than %1 levels")
                               .arg(kMaxJsonNesting));
        return;
    }
    const std::optional<Json>& frame = parsed.value;
    if (!frame) {
        sendError(session, QStringLiteral("Could not read the message: it is not JSON"));
        return;
    }
    if (!frame->is_object()) {
        sendError(session, QStringLiteral("Could not read the message: it is not a JSON object"));
        return;
    }
    try {
        // A frame with no "type", or a null one, is a chat message; the other kinds must name
        // themselves.
        const auto type = frame->find("type");
        if (type == frame->end() || type->is_null()) {
            handleChatMessage(session, *frame);
            return;
        }
        if (!type->is_string()) {
            throw FrameError{QStringLiteral("\"type\" must be a string")};
        }
        const std::string& name = type->get_ref<const std::string&>();
        // Both names do the same: the channel shows the conversation given and gets its history
        // afresh, even if it showed it already.
        if (name == "switch_conversation" || name == "reload_conversation") {
            handleShowConversation(session, *frame);
        } else if (name == "tool_approval_response") {
            handleApprovalResponse(session, *frame);
        } else if (name == "cancel_conversation_run") {
            handleCancel(session, *frame);
        } else {
            sendError(session, QStringLiteral("Unknown message type: %1").arg(toQt(name)));
        }
    } catch (const FrameError& error) {
        sendError(session, QStringLiteral("Could not read the message: ") + error.message);
    }
}

// Each check comes before the first write, so a refused message is neither stored nor shown. The
// conversation is looked up with the channel's user, not by its id alone.
void ChannelHub::handleChatMessage(ChannelSession& session, const Json& frame) {
    const QString message = requireString(frame, "message");
    const qint64 conversationId = requireInteger(frame, "conversation_id");
    const QString& user = session.user();
    if (!store_.conversation(user, conversationId)) {
        sendError(session, QStringLiteral("Conversation %1 not found").arg(conversationId));
        return;
    }
    // Trimming serves the test alone; the message is stored and passed on with its white space.
    if (message.trimmed().isEmpty()) {
        sendError(session, QStringLiteral("The message is empty"));
        return;
    }
    const bool running = runs_.count(conversationId) != 0;
    const auto waiting = waiting_.find(conversationId);
    // With 9 messages waiting, this one takes the tenth place; with 10 it is refused. The reply
    // under way is not counted.
    if (waiting != waiting_.end() && waiting->second.size() >= kMaxWaitingMessages) {
        sendError(session, QStringLiteral("%1 messages already wait for the assistant in this "
                                          "conversation; send this one once it has answered")
                               .arg(kMaxWaitingMessages));
        return;
    }
    // One timestamp serves both the stored entry and the frame, so a later history shows the time
    // that viewers saw at first.
    const QString timestamp = store_.now(user);
    if (const auto error = store_.appendEntries(
            conversationId, {{true, QStringLiteral("user"), message, std::nullopt, timestamp}})) {
        sendError(session, QStringLiteral("Could not store the message: ") + error->cause() +
                               QLatin1Char('.'));
        return;
    }
    // The sender sees the reply even if it wrote to a conversation it had not opened.
    session.setConversationId(conversationId);
    store_.setLastUsedConversation(user, conversationId);
    sendToViewers(user, conversationId,
                  {{"type", "user_message_received"},
                   {"conversation_id", conversationId},
                   {"message", toStd(message)},
                   {"timestamp", toStd(timestamp)}});
    // The sender shows the conversation by now, so the user's own message does not raise the
    // unread count.
    conversationChanged(user, conversationId);

    // The text waits with a guarded pointer to its channel. If that channel closes in the
    // meantime, the message still gets its reply.
    if (running) {
        waiting_[conversationId].push_back({message, &session});
        return;
    }
    startRun(user, conversationId, message, &session);
}

// The conversation must have no run at this point, or its entry in `runs_` would be overwritten.
// handleChatMessage checks for one, and runEnded erases the old one first. The script is chosen
// here, so for a waiting message that happens when its turn comes.
void ChannelHub::startRun(const QString& user, qint64 conversationId, const QString& message,
                          QPointer<ChannelSession> origin) {
    auto* run = new ChatRun(*this, store_, user, conversationId, std::move(origin),
                            assistant_.scriptFor(message), this);
    // The entry and the connection must exist before start(): a run with an empty script finishes
    // inside that call, and runEnded must then find it.
    runs_[conversationId] = run;
    connect(run, &ChatRun::finished, this, [this, run] { runEnded(run); });
    run->start();
}

// This is called from inside the run's own finish(), so the run may only be deleted later; its
// user can still be read below. If B and C wait behind A, the end of A starts B, the end of B
// starts C and drops the emptied queue, and the end of C finds nothing.
void ChannelHub::runEnded(ChatRun* run) {
    const qint64 conversationId = run->conversationId();
    runs_.erase(conversationId);
    run->deleteLater();
    const auto waiting = waiting_.find(conversationId);
    if (waiting == waiting_.end()) {
        return;
    }
    // A queue is erased as soon as it is empty, so one that was found has a front.
    WaitingMessage next = std::move(waiting->second.front());
    waiting->second.pop_front();
    if (waiting->second.empty()) {
        waiting_.erase(waiting);
    }
    startRun(run->user(), conversationId, next.text, std::move(next.origin));
}

void ChannelHub::handleShowConversation(ChannelSession& session, const Json& frame) {
    const qint64 conversationId = requireInteger(frame, "conversation_id");
    if (!store_.conversation(session.user(), conversationId)) {
        sendError(session, QStringLiteral("Conversation %1 not found").arg(conversationId));
        return;
    }
    sendHistory(session, conversationId);
}

// The tool call id is compared with the pending approval of each of the user's runs. A run that
// waits for none has an empty optional, which differs from any id and is skipped.
void ChannelHub::handleApprovalResponse(ChannelSession& session, const Json& frame) {
    const QString toolCallId = requireString(frame, "tool_call_id");
    const bool approved = requireBool(frame, "approved");
    // Read for its type only: the waiting call alone tells which conversation it belongs to.
    optionalInteger(frame, "conversation_id");
    for (const auto& [conversationId, run] : runs_) {
        if (run->user() != session.user() || run->pendingApproval() != toolCallId) {
            continue;
        }
        // The user's other viewers learn of the decision before the frames that follow from it;
        // the sender knows it already.
        const Json echo = {{"type", "tool_approval_response"},
                           {"conversation_id", conversationId},
                           {"tool_call_id", toStd(toolCallId)},
                           {"approved", approved}};
        for (ChannelSession* other : std::as_const(sessions_)) {
            if (other != &session && other->user() == session.user() &&
                other->conversationId() == conversationId) {
                other->send(echo);
            }
        }
        // If no steps are left, this ends the run and erases its map entry, which `run` and
        // `conversationId` refer to. Nothing may use them afterwards, and the loop must not go on.
        run->resolveApproval(approved);
        return;
    }
    // A second answer to the same call ends here, as the first one cleared the pending approval.
    sendError(session, QStringLiteral("No tool call %1 is waiting for approval").arg(toolCallId));
}

// Without an id the frame means the conversation that the channel shows; if it shows none, the
// frame is dropped without an answer.
void ChannelHub::handleCancel(ChannelSession& session, const Json& frame) {
    std::optional<qint64> conversationId = optionalInteger(frame, "conversation_id");
    if (!conversationId) {
        conversationId = session.conversationId();
    }
    if (!conversationId) {
        return;
    }
    const auto run = runs_.find(*conversationId);
    if (run != runs_.end() && run->second->user() == session.user()) {
        // The run ends inside this call, and the next waiting message, if any, starts its reply at
        // once. The iterator is invalid afterwards.
        run->second->cancel();
        return;
    }
    // With nothing to stop, the asking channel alone is told so, which corrects a client that
    // still believes a reply is running.
    session.send({{"type", "conversation_status"},
                  {"conversation_id", *conversationId},
                  {"is_processing", false}});
}

} // namespace devservice
