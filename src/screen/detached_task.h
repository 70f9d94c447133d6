// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// Starts `task`, an action's coroutine that nobody awaits. QCoro keeps an exception that escapes
// such a task inside it and drops it along with the task, so it would leave no trace and could
// leave a flag (a spinner) set: it is logged at SEVERE with the action's name, then `recover`
// puts the action's state back, provided `owner` still lives.
void startDetached(QObject* owner, const char* action, QCoro::Task<> task,
                   std::function<void()> recover = {});
