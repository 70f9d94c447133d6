// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "screen/chat_timeline.h"
#include "screen/connection_status.h"
#include "screen/conversations_state.h"
#include "screen/notes_panel_state.h"
#include "screen/screen_context.h"
#include "screen/sign_in_state.h"

#include <QObject>

#include <functional>
#include <memory>

// The state of the program's one screen: it owns every service and store (in its context) and
// one object per area of the window, which the views draw from. Redraws are coalesced: however
// many are asked for in one turn of the event loop, each area that changed is told once.
class ChatScreenState : public QObject, private UnsavedWork {
    Q_OBJECT
    Q_PROPERTY(SignInState* signIn READ signIn CONSTANT)
    Q_PROPERTY(ConversationsState* conversations READ conversations CONSTANT)
    Q_PROPERTY(ChatTimeline* timeline READ timeline CONSTANT)
    Q_PROPERTY(ConnectionStatus* connection READ connection CONSTANT)
    Q_PROPERTY(NotesPanelState* notes READ notes CONSTANT)
    Q_PROPERTY(NotificationService* notifications READ notifications CONSTANT)
    Q_PROPERTY(InputDialogState* dialog READ dialog CONSTANT)
    Q_PROPERTY(TextSelectionService* textSelection READ textSelection CONSTANT)

public:
    // `lifecycleNotifier` is the platform's source of lifecycle changes (none in tests that drive
    // them by hand); it must outlive the screen.
    ChatScreenState(AppConfig config, Clock& clock, LifecycleNotifier* lifecycleNotifier = nullptr,
                    QObject* parent = nullptr);
    ~ChatScreenState() override;

    void initState();
    void dispose();
    bool mounted() const { return context_->mounted; }

    // Runs `change`, then asks the areas to draw again.
    void setState(ScreenAreas areas, const std::function<void()>& change);

    // "View Logs".
    Q_INVOKABLE void showLogs();
    // A plain close of the window: true when it may close now. Unsaved changes in the note
    // editor ask first, and closeConfirmed tells the window to close once the user says Discard.
    Q_INVOKABLE bool requestCloseWindow();
    // The application is quitting, as it does when the desktop's session ends: nothing may wait
    // for an answer then, so the window closes without asking.
    void quitWithoutAsking();

    SignInState* signIn() { return signIn_.get(); }
    ConversationsState* conversations() { return conversations_.get(); }
    ChatTimeline* timeline() { return timeline_.get(); }
    ConnectionStatus* connection() { return connection_.get(); }
    NotesPanelState* notes() { return notes_.get(); }
    NotificationService* notifications() { return &context_->notifications; }
    InputDialogState* dialog() { return &context_->dialog; }
    TextSelectionService* textSelection() { return &context_->textSelection; }
    // The engine under the areas, for the program's wiring and for tests.
    ScreenContext& context() { return *context_; }

signals:
    void closeConfirmed();

private:
    // The note editor's unsaved changes.
    bool askBeforeLeaving(std::function<void()> wayOut) override;
    void scheduleRedraw(ScreenAreas areas);
    void flushRedraw();

    std::unique_ptr<ScreenContext> context_;
    std::unique_ptr<SignInState> signIn_;
    std::unique_ptr<ConversationsState> conversations_;
    std::unique_ptr<ChatTimeline> timeline_;
    std::unique_ptr<ConnectionStatus> connection_;
    std::unique_ptr<NotesPanelState> notes_;
    ScreenAreas dirty_;
    bool redrawPending_ = false;
};
