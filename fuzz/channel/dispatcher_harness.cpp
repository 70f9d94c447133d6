// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "dispatcher_harness.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>

DispatcherHarness::DispatcherHarness()
    : appState_(clock_, session_, messages_)
    , controller_(QUrl(QStringLiteral("http://127.0.0.1:8765")), messages_, conversations_,
                  appState_, session_) {
    // A known list, a count and an opened panel, so that the checks have something to keep.
    conversations_.updateConversations(
        {{.id = 1, .name = QStringLiteral("One"), .unread = 2}, {.id = 2, .name = "Two"}});
    messages_.expandedStates.insert(QStringLiteral("opened-panel"), true);
    invariants_.check(messages_, conversations_);
}

void DispatcherHarness::feed(const QString& frame) {
    try {
        // As the channel hands frames on: their UTF-8 bytes.
        controller_.messageHandler().handleUtf8Message(frame.toUtf8());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exception escaped handleUtf8Message: %s\n", error.what());
        std::abort();
    } catch (...) {
        std::fprintf(stderr, "exception of unknown type escaped handleUtf8Message\n");
        std::abort();
    }
    invariants_.check(messages_, conversations_);
}

void DispatcherHarness::advanceClock(std::chrono::milliseconds by) {
    clock_.advance(by);
    invariants_.check(messages_, conversations_);
}

void silenceWarnings() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
