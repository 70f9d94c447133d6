#pragma once

#include "api/api_service.h"
#include "api/auth_service.h"
#include "channel/channel_controller.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "notes/link_handler_service.h"
#include "notes/notes_service.h"
#include "resilience/app_state_service.h"
#include "resilience/clock.h"
#include "screen/input_dialog_state.h"
#include "screen/note_save_queue.h"
#include "screen/notification_service.h"
#include "screen/text_controller.h"
#include "screen/text_selection_service.h"
#include "shell/app_config.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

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

    // ---- Notes panel and note editing (notes_controller.cpp, note_editing.cpp) ----
    // The views read these; optional texts are empty while they are none, with has... telling.
    Q_PROPERTY(bool isNotesPanelOpen READ isNotesPanelOpen NOTIFY changed)
    Q_PROPERTY(QVariantList notesTree READ notesTreeForView NOTIFY changed)
    Q_PROPERTY(bool isLoadingNotes READ isLoadingNotes NOTIFY changed)
    Q_PROPERTY(QString currentNotesPath READ currentNotesPath NOTIFY changed)
    Q_PROPERTY(QVariantList currentNotesItems READ currentNotesItemsForView NOTIFY changed)
    Q_PROPERTY(bool hasSelectedNote READ hasSelectedNote NOTIFY changed)
    Q_PROPERTY(QString selectedNotePath READ selectedNotePathForView NOTIFY changed)
    Q_PROPERTY(bool hasSelectedNoteContent READ hasSelectedNoteContent NOTIFY changed)
    Q_PROPERTY(QString selectedNoteContent READ selectedNoteContentForView NOTIFY changed)
    Q_PROPERTY(bool isLoadingNoteContent READ isLoadingNoteContent NOTIFY changed)
    Q_PROPERTY(TextController* rawNoteController READ rawNoteController CONSTANT)
    Q_PROPERTY(bool isEditingRawNote READ isEditingRawNote NOTIFY changed)
    Q_PROPERTY(bool isMemoryView READ isMemoryView NOTIFY changed)
    Q_PROPERTY(bool isNotesPanelExpanded READ isNotesPanelExpanded NOTIFY changed)
    Q_PROPERTY(bool canShowMemory READ canShowMemory NOTIFY changed)

    // The app bar's notes button: opens or closes the panel.
    Q_INVOKABLE void toggleNotesPanel();
    // The panel's drawer closed by itself (a click outside it, Escape).
    Q_INVOKABLE void closeNotesPanel();
    // "Refresh Notes List".
    Q_INVOKABLE void refreshNotesList();
    QCoro::Task<> fetchNotesTree();
    QCoro::Task<> fetchAndDisplayNoteContent(QString path, bool pushToHistory = true);
    // A tap on an entry of the folder list: the entry as the list shows it.
    Q_INVOKABLE void handleNoteListItemTap(const QVariantMap& entry);
    void handleNoteListItemTap(const Json& entry);
    Q_INVOKABLE void goBackInNotesPanel();
    Q_INVOKABLE void toggleNotesPanelExpand();
    // "Edit Raw Markdown" and "Cancel Edit".
    Q_INVOKABLE void toggleEditRawNote();
    // "Show Memory", offered at the root folder list.
    Q_INVOKABLE void showMemory();
    // Every link of every markdown view, in notes and in chat messages.
    Q_INVOKABLE void handleLinkTap(const QString& target);
    QCoro::Task<> handleLinkTapTask(QString target);
    Q_INVOKABLE QString formatRelativeTime(const QString& timestamp) const;
    // How outside addresses are opened; the desktop's opener unless a test sets another.
    void setUrlOpener(std::unique_ptr<UrlOpener> opener) { urlOpener_ = std::move(opener); }

    // "Save Note".
    Q_INVOKABLE void handleSaveAction();
    QCoro::Task<> saveNoteFileChanges();
    // "Create New Note", and the title's tap that renames the note or folder shown.
    Q_INVOKABLE void showCreateNoteDialog();
    Q_INVOKABLE void showRenameNoteDialog(const QString& path, bool isFolder);
    // Whether each checkbox of a note's text is ticked, in the order in which the renderer
    // numbers them.
    Q_INVOKABLE QList<bool> getCheckboxStates(const QString& text) const;
    Q_INVOKABLE void handleCheckboxToggleAtIndex(int index, bool newState);

    bool isNotesPanelOpen() const { return isNotesPanelOpen_; }
    const Json& notesTree() const { return notesTree_; }
    bool isLoadingNotes() const { return isLoadingNotes_; }
    const QString& currentNotesPath() const { return currentNotesPath_; }
    const Json& currentNotesItems() const { return currentNotesItems_; }
    const std::optional<QString>& selectedNotePath() const { return selectedNotePath_; }
    const std::optional<QString>& selectedNoteContent() const { return selectedNoteContent_; }
    bool isLoadingNoteContent() const { return isLoadingNoteContent_; }
    TextController* rawNoteController() { return &rawNoteController_; }
    bool isEditingRawNote() const { return isEditingRawNote_; }
    bool isMemoryView() const { return isMemoryView_; }
    bool isNotesPanelExpanded() const { return isNotesPanelExpanded_; }
    bool canShowMemory() const;
    QVariantList notesTreeForView() const;
    QVariantList currentNotesItemsForView() const;
    bool hasSelectedNote() const { return selectedNotePath_.has_value(); }
    QString selectedNotePathForView() const { return selectedNotePath_.value_or(QString()); }
    bool hasSelectedNoteContent() const { return selectedNoteContent_.has_value(); }
    QString selectedNoteContentForView() const { return selectedNoteContent_.value_or(QString()); }
    // ---- end of notes ----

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

    // ---- Notes panel and note editing (notes_controller.cpp, note_editing.cpp) ----
    void showSuccess(const QString& message);
    void openNotesPanel();
    QCoro::Task<> restorePreviousLocation(QString previousFolder,
                                          std::optional<QString> previousNote,
                                          bool previousMemoryView);
    void navigateToNotesPanelPath(const QString& path, bool pushToHistory = true);
    void navigateToLocation(const QString& location);
    QCoro::Task<> handleNoteLink(QString target);
    void handleExternalLink(const QString& target);
    QString resolveNotePathForLink(const QString& noteLink) const;
    void setNotesTree(Json tree);
    void setCurrentNotesItems(Json items);
    // Sign-out: every notes field back to its start, the history emptied.
    void clearNotesState();
    bool isNoteSavable() const;
    void submitCreateNote();
    QCoro::Task<> createNewNote(QString name);
    void submitRenameNote(const QString& oldPath, bool isFolder);
    QCoro::Task<> renameNoteOnServer(QString oldPath, QString newName, bool isFolder);
    QCoro::Task<> saveCheckboxToggleToServer(QString content);
    // Puts the shown note's front matter back in front of a text to save.
    QString withFrontMatter(const QString& content) const;
    void showNoteText(const QString& text);

    bool isNotesPanelOpen_ = false;
    Json notesTree_ = Json::array();
    bool isLoadingNotes_ = false;
    QString currentNotesPath_ = QStringLiteral(".");
    Json currentNotesItems_ = Json::array();
    std::optional<QString> selectedNotePath_;
    std::optional<QString> selectedNoteContent_;
    bool isLoadingNoteContent_ = false;
    TextController rawNoteController_;
    bool isEditingRawNote_ = false;
    bool isMemoryView_ = false;
    bool isNotesPanelExpanded_ = false;
    NotesNavigationStack notesNavigationStack_;
    // What stripping removed from the shown note, so that saves keep it.
    QString selectedNoteFrontMatter_;
    // Moves on with every note fetch and every move to a folder: a note reply whose number is
    // no longer current is for a note that is not shown any more, and is dropped.
    quint64 noteRequest_ = 0;
    // Moves on at sign-out: replies to the previous user's requests are dropped.
    quint64 notesSession_ = 0;
    mutable std::optional<QVariantList> notesTreeForView_;
    mutable std::optional<QVariantList> currentNotesItemsForView_;
    std::unique_ptr<UrlOpener> urlOpener_ = std::make_unique<DesktopUrlOpener>();
    NoteSaveQueue noteSaves_;
    // ---- end of notes ----

    // Built last, since they call back into the screen; the channel goes before the services
    // that its timers live in.
    std::unique_ptr<AppStateService> appStateService_;
    std::unique_ptr<ChannelController> channel_;
};
