// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/conversation_list_model.h"
#include "screen/screen_context.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

// The conversations: the drawer's list with its unread counts, the current conversation and the
// app bar's title, and the actions on them (create, switch, reload, rename).
class ConversationsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(ConversationListModel* model READ model CONSTANT)
    Q_PROPERTY(bool hasCurrentConversation READ hasCurrentConversation NOTIFY changed)
    // -1 while there is none. A number to QML, which has no 64-bit integers; ids stay far below
    // the 2^53 that a double holds exactly.
    Q_PROPERTY(double currentConversationId READ currentConversationIdForView NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isTitleConversation READ isTitleConversation NOTIFY changed)
    // "Tarvo — NAME" while a conversation is open.
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY changed)
    // The list is being fetched.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY changed)
    Q_PROPERTY(bool isDrawerOpen READ isDrawerOpen NOTIFY changed)
    // A refresh that the message list asked for is under way.
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)

public:
    explicit ConversationsState(ScreenContext& context, QObject* parent = nullptr);

    QCoro::Task<> fetchConversations();
    // Starts a fetch of the list that nobody waits for.
    void loadConversations();
    // The message list's pull to refresh: fetches the list and spins until the fetch ends.
    Q_INVOKABLE void refreshFromList();
    // Asks first when there is unsaved work.
    Q_INVOKABLE void switchConversation(qint64 conversationId);
    Q_INVOKABLE void createNewConversation();
    Q_INVOKABLE void reloadConversation();
    // The title's click: renames the conversation that the title names.
    Q_INVOKABLE void renameCurrentConversation();
    void showRenameDialog(qint64 conversationId, const QString& currentName);
    // The drawer; opening it fetches the list when a refresh is due, after the frame.
    Q_INVOKABLE void openConversationsDrawer();
    Q_INVOKABLE void closeConversationsDrawer();
    // Sign-out: the drawer closes and its filter empties.
    void reset();

    ConversationListModel* model() { return &model_; }
    bool hasCurrentConversation() const;
    double currentConversationIdForView() const;
    // The current conversation's name ("Loading..." while it has none) when the conversation is
    // in the list, else the product name.
    QString title() const;
    // Whether the title names the current conversation, so that clicking it renames.
    bool isTitleConversation() const;
    QString windowTitle() const;
    bool isLoading() const { return context_.conversationService.isLoadingConversations; }
    bool isLoadingHistory() const { return context_.conversationService.isLoadingHistory; }
    bool isDrawerOpen() const { return isDrawerOpen_; }
    bool isRefreshing() const { return isRefreshing_; }

    // Emits what changed since the last redraw and brings the list's rows up to date.
    void refresh();

signals:
    void changed();

private:
    void setState(const std::function<void()>& change) {
        context_.setState(ScreenArea::Conversations, change);
    }
    std::optional<ConversationInfo> currentConversationInfo() const;
    QCoro::Task<> createNewConversationTask();
    QCoro::Task<> refreshFromListTask();
    void submitRename(qint64 conversationId);
    QCoro::Task<> renameConversationOnServer(qint64 conversationId, QString name);
    // After an action failed unexpectedly: no spinner stays on.
    void settle();
    // Clears what a conversation's messages leave behind, for a switch or a reload.
    void clearConversationView();

    ScreenContext& context_;
    ConversationListModel model_;
    bool isDrawerOpen_ = false;
    bool isRefreshing_ = false;
    struct Shown {
        std::optional<qint64> current;
        QString title;
        bool titleIsConversation = false;
        bool loading = true;
        bool loadingHistory = true;
        bool drawerOpen = false;
        bool refreshing = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown current() const;
    Shown shown_;
};
