// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "chat/progress_state_service.h"

// Decides from injected queries and public flags whether the bottom progress indicator shows. The
// queries are called anew on each request, so nothing is cached, and they must not be empty
// functions.
ProgressStateService::ProgressStateService(Query checkReconnecting, Query checkRateLimited,
                                           Query checkServerError, Query checkStreaming,
                                           Query checkPendingTools)
    : checkReconnecting_(std::move(checkReconnecting))
    , checkRateLimited_(std::move(checkRateLimited))
    , checkServerError_(std::move(checkServerError))
    , checkStreaming_(std::move(checkStreaming))
    , checkPendingTools_(std::move(checkPendingTools)) {}

bool ProgressStateService::shouldShowBottomProgress() const {
    // These states win even while a connection or a stream is under way.
    if (checkReconnecting_() || checkRateLimited_() || checkServerError_())
        return false;
    return isConnecting || checkStreaming_() || checkPendingTools_() || isProcessing;
}
