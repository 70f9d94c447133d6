// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "api/api_service.h"
#include "api/auth_service.h"
#include "channel/channel_controller.h"
#include "chat/conversation_service.h"
#include "chat/message_service.h"
#include "clock/clock.h"
#include "resilience/app_state_service.h"
#include "screen/input_dialog_state.h"
#include "screen/notification_service.h"
#include "screen/text_selection_service.h"
#include "shell/app_config.h"

#include <QFlags>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// What asking for the authorization headers while nobody is signed in raises.
class NotLoggedIn : public std::runtime_error {
public:
    NotLoggedIn()
        : std::runtime_error("Not logged in") {}
};

// The parts of the window that draw themselves from one object each. A redraw names the parts it
// changed, so that a tick of one part re-evaluates nothing of the others.
enum class ScreenArea : unsigned {
    SignIn = 0x1,
    Conversations = 0x2,
    Timeline = 0x4,
    Connection = 0x8,
    Notes = 0x10,
};
Q_DECLARE_FLAGS(ScreenAreas, ScreenArea)
Q_DECLARE_OPERATORS_FOR_FLAGS(ScreenAreas)

// What the channel's frames and timers can change.
inline constexpr ScreenAreas kChannelAreas =
    ScreenArea::Conversations | ScreenArea::Timeline | ScreenArea::Connection;

// The signed-in user's credentials, which the channel reads too.
struct Session : Credentials {
    // The headers of every REST call; throws NotLoggedIn while nobody is signed in.
    HttpHeaders authHeaders() const;
};

// The few things that one area of the screen asks of another, each a signal that the screen
// connects to the area that does it. No area knows another.
class ScreenActions : public QObject {
    Q_OBJECT

signals:
    // The named areas draw again.
    void redraw(ScreenAreas areas);
    void logout();
    // Quotes a text into the message input; with `takeFocus` the keyboard goes there too.
    void quote(const QString& text, bool takeFocus);
    void sendMessage();
    // A link tapped in a message or a note.
    void handleLinkTap(const QString& target);
};

// Unsaved work that a way out of an area would drop: the note editor's changes.
class UnsavedWork {
public:
    // Given the way out itself; true when it waits for the user's answer and takes the way out
    // once the user agrees, false when the way out may go at once.
    virtual bool askBeforeLeaving(std::function<void()> wayOut) = 0;

protected:
    ~UnsavedWork() = default;
};

// The services and stores that the screen owns and its areas share, with the actions by which
// one area asks something of another.
class ScreenContext {
public:
    ScreenContext(AppConfig config, Clock& clock);

    // Runs the change, then asks the named areas to draw again.
    void setState(ScreenAreas areas, const std::function<void()>& change) {
        change();
        emit actions.redraw(areas);
    }
    void showError(const QString& message);
    void showSuccess(const QString& message);
    // Adds the entry and redraws while the screen is mounted; drops it afterwards.
    void addMessage(std::shared_ptr<ChatMessage> message);
    void addErrorMessage(const QString& text);
    bool isChannelOpen() const;
    // Writes a typed channel message (built by channel_protocol); a failure is only logged.
    void sendWebSocketMessage(const Json& message);
    HttpHeaders authHeaders() const { return session.authHeaders(); }

    AppConfig config;
    Clock& clock;
    QNetworkAccessManager network;
    ApiService api;
    AuthService auth;
    MessageService messageService;
    ConversationService conversationService;
    NotificationService notifications;
    InputDialogState dialog;
    TextSelectionService textSelection;
    Session session;
    bool mounted = true;
    ScreenActions actions;
    // Asked by every way out of an area; none while the screen has no such work.
    UnsavedWork* unsavedWork = nullptr;
    // Built by the screen; the channel goes before the services that its timers live in.
    std::unique_ptr<AppStateService> appState;
    std::unique_ptr<ChannelController> channel;
};
