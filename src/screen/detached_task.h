#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// Starts an action's coroutine whose task nobody keeps. An exception that escapes it would be
// stored in the dropped task and vanish; here it is logged at SEVERE with the action's name, and
// `recover` puts the action's own state back (a flag it set, a spinner it started).
void startDetached(QString action, QCoro::Task<> task, std::function<void()> recover = {});
