// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0
#include "screen/conversation_export.h"

#include "format/formatting_utils.h"

#include <QSaveFile>

namespace {

// A fence longer than any run of backticks in the text, so that the text cannot close it.
QString fenced(const QString& text, const QString& info = {}) {
    int longest = 0;
    int run = 0;
    for (const QChar c : text) {
        // Any other character ends the run, so only adjacent backticks add up.
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Text with a run of three backticks gets a fence of four; text with none, or with runs of one
    // or two, gets the minimum of three.
    const QString fence(std::max(3, longest + 1), u'`');
    QString out = fence + info + u'\n' + text;
    // The closing fence must start its own line. Empty text gets the line break too, which leaves
    // one blank line in the block.
    if (!text.endsWith(u'\n'))
        out += u'\n';
    return out + fence + u'\n';
}

// Gives null for a null object, for JSON that is not an object and for an absent key, so lookups
// can be chained without checks. A key whose value is JSON null still gives a pointer. The pointer
// refers into the object and lasts no longer than it does.
const Json* member(const Json* object, const char* key) {
    if (!object || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

const Json* member(const std::optional<Json>& object, const char* key) {
    return member(object ? &*object : nullptr, key);
}

// A value of another type counts as missing: a number under the key gives the fallback, not its
// digits.
QString textMember(const Json* object, const char* key, const QString& fallback) {
    const Json* found = member(object, key);
    return found && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                       : fallback;
}

QString textMember(const std::optional<Json>& object, const char* key, const QString& fallback) {
    return textMember(object ? &*object : nullptr, key, fallback);
}

// JSON as the program shows it in a code block: indented, in the object's order.
QString jsonBlock(const Json& value) {
    return fenced(QString::fromStdString(value.dump(2)), QStringLiteral("json"));
}

// Ends with a single line break; callers add the blank line before the body. A missing or empty
// time stamp drops the separator as well.
QString heading(const QString& who, const ChatMessage& entry) {
    QString line = QStringLiteral("## ") + who;
    if (entry.timestamp() && !entry.timestamp()->isEmpty())
        line += QStringLiteral(" · ") + *entry.timestamp();
    return line + u'\n';
}

QString toolCalls(const ChatMessage& entry) {
    QString out;
    const Json* tools = member(entry.toolInfo(), "tools");
    if (!tools || !tools->is_array())
        return out;
    for (const Json& tool : *tools) {
        // An element that is not an object is skipped without losing the calls after it.
        if (!tool.is_object())
            continue;
        out += QStringLiteral("\n**") +
               formatToolName(textMember(&tool, "tool", QStringLiteral("unknown"))) +
               QStringLiteral("**\n\n");
        // A missing or null input still gets an empty block under the tool's name. A string is
        // written raw, since dumping it as JSON would add quotes and escapes; other values are
        // dumped indented.
        const Json* input = member(&tool, "input");
        if (!input || input->is_null())
            out += fenced(QString());
        else if (input->is_string())
            out += fenced(QString::fromStdString(input->get<std::string>()));
        else
            out += jsonBlock(*input);
    }
    return out;
}

// Chooses the layout by type; a type without a branch of its own is written as a plain message at
// the end. Every branch returns text that ends in a line break, which markdown() relies on when it
// puts one more before the next entry to form a blank line.
QString entryMarkdown(const ChatMessage& entry) {
    const QString& type = entry.type();
    if (type == QLatin1String("compressed_context"))
        return QStringLiteral("---\n\n*Conversation Compressed*\n");
    if (type == QLatin1String("tool_request")) {
        QString out = heading(QStringLiteral("Tool call"), entry);
        if (!entry.text().isEmpty())
            out += u'\n' + entry.text() + u'\n';
        return out + toolCalls(entry);
    }
    if (type == QLatin1String("tool_result")) {
        const Json* isError = member(entry.toolInfo(), "is_error");
        // Only a boolean true marks a failure; a missing flag or one of another type is labelled
        // as success.
        const bool failed = isError && isError->is_boolean() && isError->get<bool>();
        const QString who =
            QStringLiteral("Tool result: ") +
            formatToolName(textMember(entry.toolInfo(), "tool", QStringLiteral("unknown"))) +
            (failed ? QStringLiteral(" (Error)") : QStringLiteral(" (Success)"));
        // A result that is JSON is written indented; anything else as it came.
        const Json parsed = Json::parse(entry.text().toStdString(), nullptr, false);
        // The parse was told not to throw, so text that is not JSON comes back as a discarded
        // value. A bare 42 is valid JSON and goes into a json block.
        return heading(who, entry) + u'\n' +
               (parsed.is_discarded() ? fenced(entry.text()) : jsonBlock(parsed));
    }
    if (type == QLatin1String("tool_approval_request")) {
        // Without arguments the block shows an empty object.
        const Json* arguments = member(entry.approvalData(), "arguments");
        return heading(QStringLiteral("Tool approval request: ") +
                           textMember(entry.approvalData(), "tool_name",
                                      QStringLiteral("Unknown Tool")),
                       entry) +
               u'\n' + jsonBlock(arguments ? *arguments : Json::object());
    }
    // The user test comes before the types, so a user's entry is headed "You" whatever its type.
    QString who = QStringLiteral("Assistant");
    if (entry.isUser())
        who = QStringLiteral("You");
    else if (type == QLatin1String("error"))
        who = QStringLiteral("Error");
    else if (type == QLatin1String("info"))
        who = QStringLiteral("Notice");
    QString out = heading(who, entry) + u'\n' + entry.text();
    if (!out.endsWith(u'\n'))
        out += u'\n';
    return out;
}

} // namespace

namespace conversation_export {

QString markdown(const QString& conversationName,
                 const QList<std::shared_ptr<ChatMessage>>& messages) {
    QString title = conversationName;
    // A heading ends at the line break, so the rest of a name with several lines would become body
    // text. Characters are replaced singly: a carriage return with line feed becomes two spaces.
    for (QChar& c : title) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    QString out = QStringLiteral("# ") + title + u'\n';
    // Walks backwards because the list is newest first and the file starts with the oldest. Each
    // pointer is dereferenced, so the list must hold no null ones.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        out += u'\n' + entryMarkdown(**it);
    return out;
}

QString fileName(const QString& conversationName) {
    QString name;
    for (const QChar c : conversationName) {
        static const QString refused = QStringLiteral("/\\:*?\"<>|");
        // Replaced, not dropped: "a/b: c" becomes "a-b- c".
        name += c.category() == QChar::Other_Control || refused.contains(c) ? QChar(u'-') : c;
    }
    // Trimmed before the dots are looked for, as a leading space would hide one.
    name = name.trimmed();
    // Not a hidden file, and not too long for a file system's 255 bytes.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(100);
    // A name made only of dots or spaces has nothing left by now: "..." becomes "Conversation.md".
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Conversation");
    return name.trimmed() + QStringLiteral(".md");
}

std::optional<QString> write(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, the chain stops before that and an existing file keeps its content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return std::nullopt;
    // Both values go into one arg() call, so a "%2" within the path is not taken for a
    // placeholder.
    return QStringLiteral("Could not save the conversation to %1: %2")
        .arg(path, file.errorString());
}

} // namespace conversation_export
