// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "screen/chat_screen_state.h"

#include <QMetaObject>

ChatScreenState::ChatScreenState(AppConfig config, Clock& clock,
                                 LifecycleNotifier* lifecycleNotifier, QObject* parent)
    : QObject(parent)
    , context_(std::make_unique<ScreenContext>(std::move(config), clock)) {
    ScreenContext& context = *context_;
    // Before the areas exist, so that none of their redraws is lost.
    connect(&context.actions, &ScreenActions::redraw, this, &ChatScreenState::scheduleRedraw);
    context.appState = std::make_unique<AppStateService>(clock, context.session,
                                                         context.messageService, lifecycleNotifier);
    context.channel = std::make_unique<ChannelController>(
        QUrl(context.config.serviceBaseUrl), context.messageService, context.conversationService,
        *context.appState, context.session);

    // Each area starts from what the services hold now.
    signIn_ = std::make_unique<SignInState>(context);
    conversations_ = std::make_unique<ConversationsState>(context);
    timeline_ = std::make_unique<ChatTimeline>(context);
    connection_ = std::make_unique<ConnectionStatus>(context, *timeline_->messageController());
    notes_ = std::make_unique<NotesPanelState>(context);

    // The user's ways out of the program's other areas ask before unsaved note changes go.
    context.unsavedWork = this;

    connect(&context.actions, &ScreenActions::logout, signIn_.get(), &SignInState::signOut);
    connect(&context.actions, &ScreenActions::quote, timeline_.get(),
            &ChatTimeline::addSelectedTextAsBlockquoteWithText);
    connect(&context.actions, &ScreenActions::sendMessage, timeline_.get(),
            &ChatTimeline::sendMessage);
    connect(&context.actions, &ScreenActions::handleLinkTap, notes_.get(),
            &NotesPanelState::handleLinkTap);
    connect(&context.appState->ellipsisAnimation, &EllipsisAnimationService::ticked, this,
            [this] { setState(ScreenArea::Connection, [] {}); });
    connect(context.channel.get(), &ChannelController::changed, this,
            [this] { setState(kChannelAreas, [] {}); });
    connect(context.channel.get(), &ChannelController::conversationsOutOfDate, conversations_.get(),
            &ConversationsState::loadConversations);

    connect(signIn_.get(), &SignInState::signedIn, this,
            [this] { conversations_->loadConversations(); });
    connect(signIn_.get(), &SignInState::signedOut, this, [this] {
        conversations_->reset();
        // The next user of the window must not see this user's notes.
        notes_->clearNotesState();
    });
}

ChatScreenState::~ChatScreenState() {
    if (context_->mounted)
        dispose();
    // The channel goes before the services that its timers live in, and both before the areas
    // that they call back into.
    context_->channel.reset();
    context_->appState.reset();
}

void ChatScreenState::initState() {
    context_->appState->initialize();
    signIn_->checkStoredLogin();
}

void ChatScreenState::dispose() {
    ScreenContext& context = *context_;
    context.appState->dispose();
    context.textSelection.hideSelectionOverlay();
    context.mounted = false;
    // The end that the closing channel reports must not schedule a reconnection.
    context.channel->closeChannel();
    context.notifications.clear();
    context.notifications.closeLogs();
    context.dialog.close();
}

void ChatScreenState::setState(ScreenAreas areas, const std::function<void()>& change) {
    context_->setState(areas, change);
}

void ChatScreenState::scheduleRedraw(ScreenAreas areas) {
    if (!context_->mounted)
        return;
    dirty_ |= areas;
    if (std::exchange(redrawPending_, true))
        return;
    QMetaObject::invokeMethod(this, &ChatScreenState::flushRedraw, Qt::QueuedConnection);
}

void ChatScreenState::flushRedraw() {
    redrawPending_ = false;
    const ScreenAreas areas = std::exchange(dirty_, {});
    if (!context_->mounted)
        return;
    if (areas & ScreenArea::SignIn)
        signIn_->refresh();
    if (areas & ScreenArea::Conversations)
        conversations_->refresh();
    if (areas & ScreenArea::Timeline)
        timeline_->refresh();
    if (areas & ScreenArea::Connection)
        connection_->refresh();
    if (areas & ScreenArea::Notes)
        notes_->refresh();
}

bool ChatScreenState::askBeforeLeaving(std::function<void()> wayOut) {
    return notes_->askBeforeLeavingRawEdit(std::move(wayOut));
}

void ChatScreenState::showLogs() {
    if (context_->mounted)
        context_->notifications.showLogs();
}

bool ChatScreenState::requestCloseWindow() {
    return !context_->mounted ||
           !notes_->askBeforeLeavingRawEdit([this] { emit closeConfirmed(); });
}

void ChatScreenState::quitWithoutAsking() {
    notes_->dropRawEditForQuit();
}
