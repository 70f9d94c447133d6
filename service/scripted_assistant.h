// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include "chat_run.h"
#include "json_util.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace devservice {

class NotesStore;
class ServiceStore;

// The development service's assistant: deterministic replies that exercise every message the
// client understands. A message that starts with a known command ("/tools", "/approve",
// "/note NAME", "/remember TEXT", "/ratelimit [SECONDS]", "/servererror", "/messageerror",
// "/credit", "/long N", "/history N", "/drop", "/rtl", "/help") gets that command's script;
// any other text gets a markdown reply that quotes it.
class ScriptedAssistant {
public:
    ScriptedAssistant(ServiceStore& store, NotesStore& notes, int streamDelayMs);

    Script scriptFor(const QString& message) const;

    // The pieces in which a reply of this length is streamed; they join to `text`, and no piece
    // splits a surrogate pair.
    static QStringList streamPieces(const QString& text, qsizetype pieceLength);
    // A deterministic text of exactly `length` characters, in paragraphs.
    static QString longText(qsizetype length);

private:
    struct ToolCall {
        QString id;
        QString tool;
        Json arguments;
    };

    void say(Script& script, const QString& text, qsizetype pieceLength = 12) const;
    // "tool_build_start", the argument deltas, "tool_exec_start" and the completing
    // "tool_request" (stored).
    void buildTools(Script& script, const std::vector<ToolCall>& calls) const;
    void wait(Script& script, int delayMs) const;
    // "tool_approval_request"; the run pauses until the user answers.
    void askApproval(Script& script, const ToolCall& call, Script approved, Script rejected) const;

    Script reply(const QString& message) const;
    Script tools() const;
    Script approve() const;
    Script note(const QString& name) const;
    Script remember(const QString& text) const;
    Script rateLimit(const QString& argument) const;
    Script serverError() const;
    Script messageError() const;
    Script credit() const;
    Script longReply(const QString& argument) const;
    Script history(const QString& argument) const;
    Script drop() const;
    Script rightToLeft() const;
    Script help() const;
    Script unknownCommand(const QString& command) const;

    ServiceStore& store_;
    NotesStore& notes_;
    int delayMs_;
};

// Stores a "tool_result" and sends it; a result text that holds JSON is stored indented, as the
// client shows it. False when it could not be stored, which has ended the reply.
bool sendToolResult(ChatRun& run, const QString& toolCallId, const QString& tool,
                    const QString& result, bool isError);

} // namespace devservice
