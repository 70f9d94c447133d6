// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/message_list_model.h"
#include "screen/screen_context.h"
#include "screen/text_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

// The conversation's messages and the message input: sending, stopping a reply, answering tool
// approvals, opening tool panels and quoting selected text into the input.
class ChatTimeline : public QObject {
    Q_OBJECT
    Q_PROPERTY(MessageListModel* model READ model CONSTANT)
    // Find in the conversation, newest entry first.
    Q_PROPERTY(TextFinder* finder READ finder CONSTANT)
    Q_PROPERTY(TextController* messageController READ messageController CONSTANT)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(QString inputHint READ inputHint NOTIFY inputHintChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY isCancellingChanged)
    // The input's writing direction: right to left from a first Hebrew or Arabic character on.
    Q_PROPERTY(bool isInputRtl READ isInputRtl NOTIFY isInputRtlChanged)

public:
    ChatTimeline(ScreenContext& context, QObject* parent = nullptr);

    Q_INVOKABLE void sendMessage();
    // The Send/Stop button: sends, or stops the reply under way.
    Q_INVOKABLE void pressSendButton();
    // The Stop button: asks the service to end the running reply.
    Q_INVOKABLE void stopConversationRun();
    Q_INVOKABLE void approveToolApproval(const QString& toolCallId);
    Q_INVOKABLE void rejectToolApproval(const QString& toolCallId);
    Q_INVOKABLE void setExpanded(const QString& messageId, bool open);
    // The message input's keys. Answers whether the key was taken (Enter sends); `composing` is
    // whether an input method is composing text.
    Q_INVOKABLE bool handleKeyEvent(int key, int modifiers, bool isAutoRepeat, bool composing);
    // A link tapped in a message.
    Q_INVOKABLE void handleLinkTap(const QString& target);

    // Quoting: a selection in the message `messageId` offers the quote button.
    Q_INVOKABLE void onTextSelectedWithContext(const QString& selectedText,
                                               const QString& messageId);
    // Without `takeFocus` the keyboard stays where it is: the input is not in view.
    Q_INVOKABLE void addSelectedTextAsBlockquoteWithText(const QString& text,
                                                         bool takeFocus = true);
    Q_INVOKABLE void handleTapOutsideSelection();

    // "Save Conversation As…": the file offered, the conversation's name in the documents
    // folder, and the writing of the loaded conversation as markdown to the file picked. A
    // notification says where it went, or why it could not be written.
    Q_INVOKABLE QUrl suggestedSaveFolder() const;
    Q_INVOKABLE QUrl suggestedSaveFile() const;
    Q_INVOKABLE void saveConversationTo(const QUrl& file);

    MessageListModel* model() { return &model_; }
    TextFinder* finder() { return &finder_; }
    TextController* messageController() { return &messageController_; }
    // Not blocked (no reconnection, rate limit, server error or history on its way, and a
    // conversation chosen), and no stop requested.
    bool canSend() const;
    QString inputHint() const;
    bool isProcessing() const { return context_.appState->progressState.isProcessing; }
    bool isCancelling() const { return context_.appState->progressState.isCancelling; }
    bool isInputRtl() const { return isInputRtl_; }

    // Emits what changed since the last redraw and brings the rows up to date.
    void refresh();

signals:
    // For the desktop's notifications: the name of the conversation and what happened in it.
    void replyFinished(const QString& conversationName, const QString& firstLine);
    void approvalRequested(const QString& conversationName, const QString& toolName);
    void canSendChanged();
    void inputHintChanged();
    void isProcessingChanged();
    void isCancellingChanged();
    void isInputRtlChanged();
    // A send put its entry in the list: the user's message, or the notice of why it did not go
    // out.
    void sent();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Timeline, change);
    }
    bool isBlocked() const;
    QString conversationName() const;
    QCoro::Task<> updateTimezoneOnServer(QString timezone);
    void answerToolApproval(const QString& toolCallId, bool approved);
    void removeApprovalMessage(const QString& toolCallId);

    ScreenContext& context_;
    TextController messageController_;
    MessageListModel model_;
    TextFinder finder_;
    bool isInputRtl_ = false;
    struct Shown {
        bool canSend = false;
        QString inputHint;
        bool processing = false;
        bool cancelling = false;
    };
    Shown current() const;
    Shown shown_;
};
