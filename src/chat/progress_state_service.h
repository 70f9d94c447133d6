// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <functional>

// The progress flags of the chat view and the rule that decides whether its bottom progress
// indicator shows. The queries come from the services that own those states.
class ProgressStateService {
public:
    using Query = std::function<bool()>;

    ProgressStateService(Query checkReconnecting, Query checkRateLimited, Query checkServerError,
                         Query checkStreaming, Query checkPendingTools);

    // Never while a reconnection, a rate-limit wait or a server error has its own banner.
    bool shouldShowBottomProgress() const;

    bool isConnecting = false;
    bool isProcessing = false;
    bool isCancelling = false;

private:
    Query checkReconnecting_;
    Query checkRateLimited_;
    Query checkServerError_;
    Query checkStreaming_;
    Query checkPendingTools_;
};
