// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// Sending over the live channel: the user's messages, the typed commands and the answers to tool
// approval requests; and quoting selected text into the message input.
#include "screen/chat_timeline.h"

#include "api/timezone_service.h"
#include "channel/channel_protocol.h"
#include "markdown/text_direction.h"
#include "screen/conversation_export.h"
#include "screen/detached_task.h"
#include "shell/logger.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>

namespace {

// Makes an entry that counts as not the user's. sendMessage uses it to say in the list why a text
// did not go out; nothing here sends it to the service.
std::shared_ptr<ChatMessage> notice(const QString& type, const QString& text) {
    return std::make_shared<ChatMessage>(
        ChatMessageFields{.isUser = false, .type = type, .text = text});
}

} // namespace

// shown_ is filled from current() during construction, so the first refresh emits only what has
// changed since then. That call reads context.appState, which must therefore exist before the
// timeline does; ChatScreenState creates it first.
ChatTimeline::ChatTimeline(ScreenContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , model_(context.messageService, context.clock)
    , finder_(model_, model_)
    , shown_(current()) {
    connect(&messageController_, &TextController::textChanged, this, [this] {
        // The direction is worked out again on every edit, but the signal goes out only when it
        // flips: a second Hebrew letter after a first one emits nothing.
        const bool rtl = getTextDirection(messageController_.text()) == Qt::RightToLeft;
        if (std::exchange(isInputRtl_, rtl) != rtl)
            emit isInputRtlChanged();
    });
    connect(&model_, &MessageListModel::replyFinished, this, [this](const QString& text) {
        // Only the first line that has text goes to the notification: a reply of
        // "\n\nDone.\nDetails" is reported as "Done.".
        emit replyFinished(conversationName(), text.trimmed().section(QLatin1Char('\n'), 0, 0));
    });
    // A match inside a closed tool panel opens the panel, so that it is seen.
    connect(&finder_, &TextFinder::currentMoved, this, [this] {
        // A match in the title leaves the panel as it is, and a panel already open is not opened
        // again.
        const QModelIndex row = model_.index(finder_.currentRow());
        const auto kind =
            static_cast<MessageListModel::Kind>(row.data(MessageListModel::KindRole).toInt());
        if ((kind == MessageListModel::Kind::ToolRequest ||
             kind == MessageListModel::Kind::ToolResult) &&
            finder_.currentField() != QLatin1String("title") &&
            !row.data(MessageListModel::ExpandedRole).toBool())
            setExpanded(row.data(MessageListModel::MessageIdRole).toString(), true);
    });
    connect(&model_, &MessageListModel::approvalRequested, this,
            [this](const QString& tool) { emit approvalRequested(conversationName(), tool); });
    // A reload, a switch or a new history takes the selected message off the screen: its quote
    // button goes with it.
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // An overlay that names no message is left alone. The test is whether the selected message
        // is still in the service's list, not which rows went, so removing some other entry keeps
        // the quote button.
        const auto& overlay = context_.textSelection.currentOverlay();
        if (!overlay || !overlay->messageId)
            return;
        const auto& messages = context_.messageService.messages;
        if (std::none_of(messages.cbegin(), messages.cend(),
                         [&](const auto& message) { return message->hasId(*overlay->messageId); }))
            context_.textSelection.hideSelectionOverlay();
    });
}

QString ChatTimeline::conversationName() const {
    const auto& conversations = context_.conversationService;
    const auto info = conversations.currentConversationId
                          ? conversations.getConversationById(*conversations.currentConversationId)
                          : std::nullopt;
    // The fallback serves both when no conversation is chosen and when the look-up of the current
    // id finds none. The result also goes into the suggested file name, so it must not be empty.
    return info ? info->name : QStringLiteral("Tarvo");
}

ChatTimeline::Shown ChatTimeline::current() const {
    // The values are matched to Shown's fields by position. Swapping the last two would still
    // compile, as both are bool, and would make refresh emit the wrong signals.
    return {canSend(), inputHint(), isProcessing(), isCancelling()};
}

// Runs from the screen's coalesced redraw. The rows are synced first, so that whoever hears the
// signals below finds the model up to date. Each exchange stores the new value before its signal
// goes out, and a property that did not change stays silent.
void ChatTimeline::refresh() {
    model_.sync();
    const Shown now = current();
    if (std::exchange(shown_.canSend, now.canSend) != now.canSend)
        emit canSendChanged();
    if (std::exchange(shown_.inputHint, now.inputHint) != now.inputHint)
        emit inputHintChanged();
    if (std::exchange(shown_.processing, now.processing) != now.processing)
        emit isProcessingChanged();
    if (std::exchange(shown_.cancelling, now.cancelling) != now.cancelling)
        emit isCancellingChanged();
}

// An unopened channel does not count as blocked here; sendMessage tests for that itself and
// answers with a notice.
bool ChatTimeline::isBlocked() const {
    const auto& connection = context_.appState->connectionState;
    const auto& conversations = context_.conversationService;
    return connection.isReconnecting || connection.isRateLimited || connection.hasServerError ||
           conversations.isLoadingHistory || !conversations.currentConversationId;
}

// A running reply does not make this false, because pressSendButton needs it to be true for the
// same button to work as Stop.
bool ChatTimeline::canSend() const {
    return !isBlocked() && !isCancelling();
}

// Being blocked wins over stopping: if the connection drops while a stop is pending, the hint
// reads "Loading...".
QString ChatTimeline::inputHint() const {
    if (isBlocked())
        return QStringLiteral("Loading...");
    if (isCancelling())
        return QStringLiteral("Stopping\u2026");
    return QStringLiteral("Type a message...");
}

// Ends in one of three ways: the text is written to the socket and the input cleared, the write
// fails and the channel is given up, or a notice tells why nothing was tried. Only the first
// clears the input, so the user can send the same text again. The Return key and the retry come
// here without asking canSend, so the conditions are tested here too. An empty input with nothing
// else wrong does nothing.
void ChatTimeline::sendMessage() {
    const QString text = messageController_.text();
    const auto& connection = context_.appState->connectionState;
    const auto conversationId = context_.conversationService.currentConversationId;
    // A conversation whose history is still loading does not count yet, so a send during the load
    // ends in the last notice below.
    const bool hasConversation = conversationId && !context_.conversationService.isLoadingHistory;
    // The list goes to whatever a send adds, so that the user sees what came of it.
    const auto show = [this](std::shared_ptr<ChatMessage> entry) {
        context_.addMessage(std::move(entry));
        emit sent();
    };
    if (!text.isEmpty() && context_.isChannelOpen() && hasConversation &&
        !connection.isRateLimited && !connection.hasServerError) {
        const Json message = channel_protocol::chatMessage(text, conversationId);
        // The zone's name is a look-up that does not wait, so nothing typed can slip in between
        // reading the input and clearing it.
        if (const auto timezone = TimezoneService::localTimezoneName())
            startDetached(this, "updateTimezone", updateTimezoneOnServer(*timezone));
        else
            AppLogger::warning(QStringLiteral("Error getting timezone"),
                               QStringLiteral("the system reports no time zone"));

        const auto written =
            context_.channel->webSocketService()->sendText(channel_protocol::encode(message));
        if (written.ok) {
            // The user's message enters the list only after the write succeeded, so a failed one
            // never looks sent.
            show(std::make_shared<ChatMessage>(
                ChatMessageFields{.isUser = true, .type = QStringLiteral("user"), .text = text}));
            messageController_.clear();
            return;
        }
        AppLogger::severe(QStringLiteral("Error sending message"), written.error);
        show(notice(QStringLiteral("error"),
                    QStringLiteral("Error sending message: ") + written.error));
        // A failed write is treated as a lost connection: the socket is closed and the channel
        // controller is told why. The return keeps the "Not connected" notice below from following
        // the error just shown.
        context_.channel->webSocketService()->disconnect();
        context_.channel->reportLossOfCurrentChannel(QStringLiteral("Send Error"));
        return;
    }

    // The order decides which notice is shown when several conditions hold: with the channel down
    // and a rate limit in force, the user reads "Not connected". These notices appear for an empty
    // input as well.
    if (!context_.isChannelOpen() || connection.isReconnecting) {
        show(notice(QStringLiteral("error"), QStringLiteral("Not connected. Please wait...")));
        // Schedules an attempt only if none is under way and no reconnection timer is running, so
        // pressing Enter repeatedly does not schedule more.
        if (!connection.isReconnecting &&
            !context_.appState->timerService.isTimerActive(TimerService::kReconnection))
            context_.channel->scheduleReconnection();
    } else if (connection.isRateLimited) {
        show(notice(QStringLiteral("info"),
                    QStringLiteral("Rate limited. Please wait for automatic retry...")));
    } else if (connection.hasServerError) {
        show(notice(QStringLiteral("info"),
                    QStringLiteral("Server error occurred. Please use the retry button...")));
    } else if (!hasConversation) {
        show(notice(QStringLiteral("info"),
                    QStringLiteral("Please select or load a conversation.")));
    }
}

void ChatTimeline::approveToolApproval(const QString& toolCallId) {
    answerToolApproval(toolCallId, true);
}

void ChatTimeline::rejectToolApproval(const QString& toolCallId) {
    answerToolApproval(toolCallId, false);
}

// The card goes whether or not the answer could be sent.
void ChatTimeline::answerToolApproval(const QString& toolCallId, bool approved) {
    context_.sendWebSocketMessage(channel_protocol::toolApprovalResponse(
        toolCallId, approved, context_.conversationService.currentConversationId));
    removeApprovalMessage(toolCallId);
}

void ChatTimeline::removeApprovalMessage(const QString& toolCallId) {
    setState([&] {
        // Removing inside setState gets the timeline redrawn afterwards, when refresh brings the
        // rows in line with the list.
        context_.messageService.messages.removeIf([&](const std::shared_ptr<ChatMessage>& message) {
            const auto& data = message->approvalData();
            if (message->type() != QLatin1String("tool_approval_request") || !data ||
                !data->is_object())
                return false;
            // An entry whose id is absent or not a string is kept. The is_string test must come
            // before get, which throws on a JSON value of another type.
            const auto id = data->find("tool_call_id");
            return id != data->end() && id->is_string() &&
                   QString::fromStdString(id->get<std::string>()) == toolCallId;
        });
    });
}

// False leaves the key to the input, which is how Shift+Return gets its line break and an input
// method its confirming Return. Ignoring repeats means that holding Return sends once. Other
// modifiers are not looked at, so Ctrl+Return sends too.
bool ChatTimeline::handleKeyEvent(int key, int modifiers, bool isAutoRepeat, bool composing) {
    // The keypad's Enter is Qt::Key_Enter and inserts a line break, as Shift+Enter does.
    if (isAutoRepeat || composing || key != Qt::Key_Return)
        return false;
    if (modifiers & Qt::ShiftModifier)
        return false;
    // The key counts as taken even when the send only produced a notice or did nothing, so no line
    // break is added.
    sendMessage();
    return true;
}

void ChatTimeline::stopConversationRun() {
    // The flag is set before the request goes out. From the next redraw the hint reads
    // "Stopping…", and canSend is false at once, so a second press of the button does nothing.
    setState([this] { context_.appState->progressState.isCancelling = true; });
    context_.sendWebSocketMessage(channel_protocol::cancelConversationRun(
        context_.conversationService.currentConversationId));
}

void ChatTimeline::setExpanded(const QString& messageId, bool open) {
    if (messageId.isEmpty())
        return;
    // The state is kept by message id rather than by row, since rows shift as entries come and go.
    // The model reads no change by itself here, so it is told which message to update.
    context_.messageService.expandedStates.insert(messageId, open);
    model_.expandedChanged(messageId);
}

QUrl ChatTimeline::suggestedSaveFolder() const {
    // A system without a documents folder: the home folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The test for an empty path must stay: QDir of an empty string means the current directory,
    // which would pass the exists test.
    return QUrl::fromLocalFile(folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath()
                                                                          : folder);
}

QUrl ChatTimeline::suggestedSaveFile() const {
    return QUrl::fromLocalFile(QDir(suggestedSaveFolder().toLocalFile())
                                   .filePath(conversation_export::fileName(conversationName())));
}

void ChatTimeline::saveConversationTo(const QUrl& file) {
    const QString path = file.toLocalFile();
    // toLocalFile gives an empty string for a URL that is not a file URL, such as a network
    // location picked in the dialog.
    if (path.isEmpty()) {
        context_.showError(QStringLiteral("Could not save the conversation to %1: not a file on "
                                          "this computer")
                               .arg(file.toDisplayString()));
        return;
    }
    const QString text =
        conversation_export::markdown(conversationName(), context_.messageService.messages);
    // write returns the text of the failure, or nothing on success; the same text goes to the log
    // and to the user.
    if (const auto failure = conversation_export::write(path, text)) {
        AppLogger::warning(*failure);
        context_.showError(*failure);
        return;
    }
    AppLogger::info(QStringLiteral("Conversation saved to ") + path);
    context_.showSuccess(QStringLiteral("Conversation saved to ") + path);
}

void ChatTimeline::handleLinkTap(const QString& target) {
    emit context_.actions.handleLinkTap(target);
}

// Takes the name by value, because the coroutine outlives the caller's string once it suspends.
QCoro::Task<> ChatTimeline::updateTimezoneOnServer(QString timezone) {
    if (!context_.mounted || !context_.session.isLoggedIn)
        co_return;
    // The timeline may be destroyed during the wait. `self` is tested first below, since reading
    // context_ through a deleted object would be invalid.
    const QPointer<ChatTimeline> self(this);
    const auto failure = co_await TimezoneService::updateTimezoneOnServerWithAuth(
        &context_.network, *context_.session.username, timezone, context_.authHeaders());
    // Only an expired login has an effect, signing the user out; other failures are dropped here.
    // The match is on the wording, so the service's message and this text must change together.
    if (self && context_.mounted && failure &&
        failure->contains(QLatin1String("Authentication expired")))
        emit context_.actions.logout();
}

// One button with two jobs, chosen by whether a reply is running. The canSend test covers both, so
// while the connection is blocked the button does not stop a reply either.
void ChatTimeline::pressSendButton() {
    if (!canSend())
        return;
    if (!isProcessing()) {
        AppLogger::websocket(QStringLiteral("Send button pressed - calling onSendMessage()"));
        sendMessage();
    } else if (!isCancelling()) {
        AppLogger::websocket(
            QStringLiteral("Stop button pressed - sending cancel_conversation_run"));
        stopConversationRun();
    }
}

void ChatTimeline::onTextSelectedWithContext(const QString& selectedText,
                                             const QString& messageId) {
    context_.textSelection.onTextSelectedWithContext(
        selectedText, messageId,
        [this](const QString& text) { addSelectedTextAsBlockquoteWithText(text); });
}

// Puts the text into the input as a markdown quote, in place of the selection or at the cursor.
// Selecting "a", a blank line and "b" inserts "> a", ">", "> b" and an empty line. Blank text
// changes nothing.
void ChatTimeline::addSelectedTextAsBlockquoteWithText(const QString& text, bool takeFocus) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // Every line gets the marker, so that a blank line, a list or a heading inside the
    // selection stays inside the quote; a blank line becomes a bare marker.
    QString insertion;
    for (const QStringView line : QStringView(trimmed).split(u'\n')) {
        // Drops the carriage return of a CRLF line ending. Indentation is kept, as trimming serves
        // only to detect a blank line.
        const QStringView content = line.endsWith(u'\r') ? line.chopped(1) : line;
        insertion += content.trimmed().isEmpty() ? QStringLiteral(">")
                                                 : QStringLiteral("> ") + content.toString();
        insertion += u'\n';
    }
    // The empty line ends the quote; without it, markdown would take what the user types next as
    // part of the quoted paragraph.
    insertion += u'\n';
    QString current = messageController_.text();
    const int start = messageController_.selectionStart();
    const int end = messageController_.selectionEnd();
    int at = 0;
    // A negative position means there is no cursor to go by, so the quote goes at the end.
    if (start < 0 || end < 0) {
        at = static_cast<int>(current.size());
        current.append(insertion);
    } else {
        // A selection made backwards has its start after its end: with 5 and 2, three characters
        // from position 2 are replaced. Equal positions replace nothing and insert at the cursor.
        at = std::min(start, end);
        current.replace(at, std::abs(end - start), insertion);
    }
    setState([&] {
        // The text is set before the selection, because the cursor position counts in the new
        // text: it lies just behind the quote, ready for the reply.
        messageController_.setText(current);
        const int cursor = at + static_cast<int>(insertion.size());
        messageController_.setSelection(cursor, cursor);
    });
    if (takeFocus)
        messageController_.requestFocus();
}

void ChatTimeline::handleTapOutsideSelection() {
    context_.textSelection.handleTapOutsideSelection();
}
