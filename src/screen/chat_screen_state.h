#pragma once

#include "api/api_service.h"
#include "api/auth_service.h"
#include "channel/channel_controller.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "resilience/app_state_service.h"
#include "resilience/clock.h"
#include "screen/input_dialog_state.h"
#include "screen/notification_service.h"
#include "screen/text_controller.h"
#include "screen/text_selection_service.h"
#include "shell/app_config.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>

#include <stdexcept>

#include <functional>
#include <memory>

// What asking for the authorization headers while nobody is signed in raises.
class NotLoggedIn : public std::runtime_error {
public:
    NotLoggedIn()
        : std::runtime_error("Not logged in") {}
};

// The state of the program's one screen: it owns every service and store, turns the user's
// actions into changes of them, and tells the views to draw again through `changed`.
class ChatScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isCheckingStoredLogin READ isCheckingStoredLogin NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool isLoggingIn READ isLoggingIn NOTIFY changed)
    Q_PROPERTY(TextController* usernameController READ usernameController CONSTANT)
    Q_PROPERTY(TextController* passwordController READ passwordController CONSTANT)
    Q_PROPERTY(NotificationService* notifications READ notifications CONSTANT)
    Q_PROPERTY(TextController* messageController READ messageController CONSTANT)
    Q_PROPERTY(TextSelectionService* textSelectionService READ textSelectionService CONSTANT)
    Q_PROPERTY(InputDialogState* dialog READ dialog CONSTANT)
    Q_PROPERTY(QString appBarTitle READ appBarTitle NOTIFY changed)
    Q_PROPERTY(bool isTitleConversation READ isTitleConversation NOTIFY changed)
    Q_PROPERTY(bool isConversationsDrawerOpen READ isConversationsDrawerOpen NOTIFY changed)

public:
    // `lifecycleNotifier` is the platform's source of lifecycle changes (none in tests that drive
    // them by hand); it must outlive the screen.
    ChatScreenState(AppConfig config, Clock& clock, LifecycleNotifier* lifecycleNotifier = nullptr,
                    QObject* parent = nullptr);
    ~ChatScreenState() override;

    void initState();
    void dispose();
    bool mounted() const { return mounted_; }

    // Runs `change`, then asks for one redraw: however many are asked for in one turn of the event
    // loop, `changed` is emitted once.
    void setState(const std::function<void()>& change);

    // Sign-in and sign-out.
    Q_INVOKABLE void login();
    QCoro::Task<> attemptLogin(QString username, QString password);
    Q_INVOKABLE void logout();
    // The headers of every REST call; throws NotLoggedIn while nobody is signed in.
    HttpHeaders getAuthHeaders() const;

    // Conversations.
    QCoro::Task<> fetchConversations();
    // The title's click: renames the conversation that the title names.
    Q_INVOKABLE void renameCurrentConversation();
    void showRenameDialog(qint64 conversationId, const QString& currentName);
    void submitRename(qint64 conversationId);
    Q_INVOKABLE void switchConversation(qint64 conversationId);
    Q_INVOKABLE void createNewConversation();
    Q_INVOKABLE void reloadConversation();
    // The Stop button: asks the service to end the running reply.
    Q_INVOKABLE void stopConversationRun();
    // The drawer of conversations; opening it fetches the list when a refresh is due.
    Q_INVOKABLE void openConversationsDrawer();
    Q_INVOKABLE void closeConversationsDrawer();
    Q_INVOKABLE void showLogs();

    // Sending over the live channel.
    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void approveToolApproval(const QString& toolCallId);
    Q_INVOKABLE void rejectToolApproval(const QString& toolCallId);
    // The server-error banner's retry: sends the input, or else the newest user message again.
    Q_INVOKABLE void retryServerError();
    Q_INVOKABLE void reconnectNow();
    // The message input's keys. Answers whether the key was taken (Enter sends); `composing` is
    // whether an input method is composing text.
    Q_INVOKABLE bool handleKeyEvent(int key, int modifiers, bool isAutoRepeat, bool composing);

    // Quoting selected text into the message input.
    Q_INVOKABLE void onTextSelectedWithContext(const QString& selectedText, int messageIndex);
    Q_INVOKABLE void onTextSelectedInNotes(const QString& selectedText);
    Q_INVOKABLE void addSelectedTextAsBlockquoteWithText(const QString& text);
    Q_INVOKABLE void handleTapOutsideSelection();

    bool isCheckingStoredLogin() const { return isCheckingStoredLogin_; }
    bool isLoggedIn() const { return isLoggedIn_; }
    bool isLoggingIn() const { return isLoggingIn_; }
    const std::optional<QString>& username() const { return username_; }
    TextController* usernameController() { return &usernameController_; }
    TextController* passwordController() { return &passwordController_; }
    NotificationService* notifications() { return &notifications_; }
    TextController* messageController() { return &messageController_; }
    TextSelectionService* textSelectionService() { return &textSelectionService_; }
    InputDialogState* dialog() { return &dialog_; }
    const AppConfig& config() const { return config_; }
    MessageService& messageService() { return messageService_; }
    ConversationService& conversationService() { return conversationService_; }
    AppStateService& appStateService() { return *appStateService_; }
    ChannelController& channel() { return *channel_; }
    bool isConversationsDrawerOpen() const { return isConversationsDrawerOpen_; }

    // The current conversation's name ("Loading..." while it has none) when the conversation is
    // in the list, else the product name.
    QString appBarTitle() const;
    // Whether the title names the current conversation, so that clicking it renames.
    bool isTitleConversation() const;

signals:
    void changed();

private:
    void checkStoredLogin();
    void showError(const QString& message);
    // Adds the entry and redraws while the screen is mounted; drops it afterwards.
    void addMessage(std::shared_ptr<ChatMessage> message);
    void addErrorMessage(const QString& text);
    QCoro::Task<> createNewConversationTask();
    QCoro::Task<> renameConversationOnServer(qint64 conversationId, QString name);
    QCoro::Task<> initializeTimezone();
    QCoro::Task<> updateTimezoneOnServer(QString timezone);
    void hideSelectionOverlay();
    // Writes a typed channel message (built by channel_protocol); a failure is only logged.
    void sendWebSocketMessage(const Json& message);
    void answerToolApproval(const QString& toolCallId, bool approved);
    void removeApprovalMessage(const QString& toolCallId);
    bool isChannelOpen() const;
    // Clears what a conversation's messages leave behind, for a switch or a reload.
    void clearConversationView();

    std::optional<ConversationInfo> currentConversationInfo() const;

    AppConfig config_;
    Clock& clock_;
    QNetworkAccessManager network_;
    ApiService api_;
    AuthService auth_;
    TextController messageController_;
    MessageService messageService_;
    bool mounted_ = true;
    bool redrawPending_ = false;

    bool isLoggedIn_ = false;
    std::optional<QString> username_;
    std::optional<QString> password_;
    TextController usernameController_;
    TextController passwordController_;
    bool isLoggingIn_ = false;
    bool isCheckingStoredLogin_ = true;
    ConversationService conversationService_;
    TextSelectionService textSelectionService_;
    NotificationService notifications_;
    InputDialogState dialog_;
    bool isConversationsDrawerOpen_ = false;

    // Built last, since they call back into the screen; the channel goes before the services
    // that its timers live in.
    std::unique_ptr<AppStateService> appStateService_;
    std::unique_ptr<ChannelController> channel_;
};
