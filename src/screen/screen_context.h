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

// The services and stores that the screen owns and its areas share, with the few actions that
// one area asks of another. The screen wires the actions; no area knows another.
class ScreenContext {
public:
    struct Actions {
        // Runs the change, then asks the named areas to draw again.
        std::function<void(ScreenAreas, const std::function<void()>&)> setState;
        std::function<void()> logout;
        std::function<void()> fetchConversations;
        // Quotes a text into the message input; with `takeFocus` the keyboard goes there too.
        std::function<void(const QString&, bool takeFocus)> quote;
        std::function<void()> sendMessage;
        // A link tapped in a message or a note.
        std::function<void(const QString&)> handleLinkTap;
    };

    ScreenContext(AppConfig config, Clock& clock);

    void setState(ScreenAreas areas, const std::function<void()>& change) const {
        actions.setState(areas, change);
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
    Actions actions;
    // Built by the screen once the actions are wired, since they call back into it; the channel
    // goes before the services that its timers live in.
    std::unique_ptr<AppStateService> appState;
    std::unique_ptr<ChannelController> channel;
};
