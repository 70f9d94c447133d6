// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "scripted_assistant.h"

#include "notes_store.h"
#include "service_store.h"
#include "service_time.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace devservice {

namespace {

// Turns a chat message into a script: a list of steps, each pairing a delay with a function that
// acts on a ChatRun. scriptFor picks a builder from the first word, and the builders assemble
// their steps with say, buildTools and askApproval. Building a script sends and stores nothing;
// messages, history, notes and memories are touched only when the run plays the steps. Steps
// therefore carry copies of what they need, and those that write a note or a memory also hold a
// pointer to the assistant, which must stay alive until they have run.
constexpr qsizetype kMaxLongReply = 200000;
constexpr int kMaxHistoryEntries = 5000;
// rateLimit multiplies the seconds by 1000 in int arithmetic, so this bound also keeps the product
// in range: 3600 gives 3600000 ms.
constexpr int kMaxRateLimitSeconds = 3600;
constexpr int kDefaultRateLimitSeconds = 10;

// The Id128 form is 32 hex digits without braces or hyphens, so an id looks like "call_" followed
// by those digits. A fresh id for each call lets a result or an approval be matched to its own
// call even when the same command is sent twice.
QString newId(const char* prefix) {
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

// Both bounds are inclusive. toInt clears ok for empty text, for trailing letters as in "12s" and
// for numbers too large for an int, so these all end as nullopt just like a value out of range.
// The callers answer nullopt with their usage text.
std::optional<int> parseCount(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Every line gets the mark, blank ones too, because a bare blank line would end the markdown
// quote: "a", blank, "b" becomes "> a", "> ", "> b". An empty message still gives one line, "> ".
QString quoted(const QString& message) {
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line.prepend(QLatin1String("> "));
    }
    return lines.join(QLatin1Char('\n'));
}

// The figures 10, 200000 and 5000 in this text are typed out, not taken from
// kDefaultRateLimitSeconds, kMaxLongReply and kMaxHistoryEntries, so a change to a constant or to
// the commands in scriptFor has to be repeated here.
const QString kHelp = QStringLiteral(
    "## Commands\n"
    "\n"
    "- `/tools`: two tool calls whose arguments stream in, their results (JSON and text), a "
    "tool that fails, then a reply\n"
    "- `/approve`: a tool that waits for your approval; approve or reject it\n"
    "- `/note NAME`: after your approval, writes NAME.md with a heading, text and tasks into "
    "your notes\n"
    "- `/remember TEXT`: stores TEXT as a memory\n"
    "- `/ratelimit [SECONDS]`: a rate limit; the service retries after SECONDS (10 when not "
    "given) and then answers\n"
    "- `/servererror`: a server error that waits for your retry\n"
    "- `/messageerror`: a reply that fails halfway\n"
    "- `/credit`: an exhausted credit balance\n"
    "- `/long N`: a reply of N characters (up to 200000)\n"
    "- `/history N`: adds N entries to this conversation (up to 5000) and sends its history "
    "again\n"
    "- `/drop`: closes the channel in the middle of a reply\n"
    "- `/rtl`: a reply in Hebrew and in Arabic with code in it\n"
    "- `/help`: this list\n"
    "\n"
    "Any other text gets a reply that quotes it and shows the markdown that the client draws.\n");

// Each half mixes left-to-right code into right-to-left prose, inline as well as in a fenced
// block, and adds a heading, a list and emphasis, so direction has to be worked out per block and
// within a line.
const QString kRightToLeft = QStringLiteral(
    "## עברית\n"
    "\n"
    "זוהי תשובה בעברית. הפקודה `git status` מציגה את מצב המאגר, ו-**Tarvo** מציג אותה מימין "
    "לשמאל.\n"
    "\n"
    "- פריט ראשון ברשימה\n"
    "- פריט שני עם `קוד` בתוכו\n"
    "\n"
    "```bash\n"
    "git status\n"
    "```\n"
    "\n"
    "## العربية\n"
    "\n"
    "هذه إجابة باللغة العربية. الدالة `print()` تطبع النص، و*هذا* نص مائل.\n"
    "\n"
    "1. البند الأول\n"
    "2. البند الثاني\n"
    "\n"
    "```python\n"
    "print(\"مرحبا بالعالم\")\n"
    "```\n");

// The wording describes what drop does, and its length decides where the cut falls: it streams as
// 12 pieces there, so an edit to the text moves the point at which the channel closes.
const QString kDropText = QStringLiteral(
    "This reply is cut off: the service closes the channel after a few words and finishes the "
    "reply without you. Once the client has reconnected, the whole reply is in the history of "
    "the conversation.");

// The same title always gives the same text. note relies on this: it calls the function once for
// the arguments shown for approval and again when it writes, and both must agree.
QString noteText(const QString& name) {
    return QStringLiteral("# %1\n"
                          "\n"
                          "Written by the assistant after you approved it.\n"
                          "\n"
                          "## Next steps\n"
                          "\n"
                          "- [ ] Fill in this note\n"
                          "- [ ] Link it from another note\n"
                          "- [x] Create it\n")
        .arg(name);
}

} // namespace

// The history and the client get different forms of a JSON result: the stored entry has the text
// indented by two spaces, while the message carries it exactly as passed in. Text that does not
// parse as JSON, such as the weather line, is stored unchanged. One timestamp is taken for both,
// so the live message and the history entry agree.
bool sendToolResult(ChatRun& run, const QString& toolCallId, const QString& tool,
                    const QString& result, bool isError) {
    const QString timestamp = run.now();
    const auto parsed = parseJson(result.toUtf8()).value;
    const QString shown = parsed ? toQt(parsed->dump(2)) : result;
    // Storing comes first, so that the client is never shown a result that the history lacks. The
    // entry keeps the tool's name and the error flag; the call id travels only in the message
    // below.
    if (!run.store({{false, QStringLiteral("tool_result"), shown,
                     Json{{"tool", toStd(tool)}, {"is_error", isError}}, timestamp}},
                   false)) {
        return false;
    }
    run.send({{"type", "tool_result"},
              {"tool_call_id", toStd(toolCallId)},
              {"tool", toStd(tool)},
              {"result", toStd(result)},
              {"is_error", isError},
              {"timestamp", toStd(timestamp)}});
    return true;
}

// The store and the notes are held by reference and not owned, so both must outlive the assistant
// and any script step that still uses them.
ScriptedAssistant::ScriptedAssistant(ServiceStore& store, NotesStore& notes, int streamDelayMs)
    : store_(store)
    , notes_(notes)
    , delayMs_(streamDelayMs) {}

// A piece ends at the first whitespace at or after pieceLength, which keeps words whole and the
// space with the word before it. Text without whitespace is cut at four times pieceLength, so 12
// gives pieces of 48. Whatever is left becomes a last, possibly shorter piece, and empty text
// gives no pieces.
QStringList ScriptedAssistant::streamPieces(const QString& text, qsizetype pieceLength) {
    QStringList pieces;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A high surrogate advances the index by two, so a cut can only fall after the whole pair;
        // this can make a forced piece one unit longer than the limit. The bounds check keeps a
        // lone high surrogate at the end from stepping past the text.
        const bool high = text[i].isHighSurrogate() && i + 1 < text.size();
        i += high ? 2 : 1;
        const qsizetype length = i - start;
        const bool atSpace = text[i - 1].isSpace();
        if ((length >= pieceLength && atSpace) || length >= pieceLength * 4) {
            pieces << text.mid(start, length);
            start = i;
        }
    }
    if (start < text.size()) {
        pieces << text.mid(start);
    }
    return pieces;
}

QString ScriptedAssistant::longText(qsizetype length) {
    static const QStringList sentences = {
        QStringLiteral("The quick brown fox jumps over the lazy dog."),
        QStringLiteral("A long reply shows how the client lays out text that keeps growing."),
        QStringLiteral("Scrolling stays with the newest line while the reply streams in."),
        QStringLiteral("Every piece arrives as one message_delta on the channel."),
    };
    QString text;
    // Only a capacity hint: the loop adds whole paragraphs and can overshoot by more than 80
    // characters, in which case the string simply grows.
    text.reserve(length + 80);
    int paragraph = 1;
    while (text.size() < length) {
        text += QStringLiteral("Paragraph %1. ").arg(paragraph);
        for (int i = 0; i < 3; ++i) {
            // The starting sentence shifts with the paragraph number: paragraph 1 uses sentences
            // 1, 2 and 3 (counted from 0), paragraph 2 uses 2, 3 and 0. Neighbouring paragraphs
            // thus differ, yet the text is the same on every call.
            text += sentences[(paragraph + i) % sentences.size()] + QLatin1Char(' ');
        }
        text += QLatin1String("\n\n");
        ++paragraph;
    }
    // Cuts the overshoot of the last paragraph to reach the exact length, even in the middle of a
    // word. The sentences are plain ASCII, so no surrogate pair can be split here.
    text.truncate(length);
    return text;
}

// Queues startStream, one appendStream per piece and endStream, each with the configured delay.
// Empty text still opens and closes a stream. The steps run after this function has returned, so
// each lambda holds its own copy of its piece.
void ScriptedAssistant::say(Script& script, const QString& text, qsizetype pieceLength) const {
    script.push_back({delayMs_, [](ChatRun& run) { run.startStream(); }});
    for (const QString& piece : streamPieces(text, pieceLength)) {
        script.push_back({delayMs_, [piece](ChatRun& run) { run.appendStream(piece); }});
    }
    script.push_back({delayMs_, [](ChatRun& run) { run.endStream(); }});
}

// The step does nothing; only its delay matters. It lets a script pause longer than the usual
// delay without tying the pause to a message.
void ScriptedAssistant::wait(Script& script, int delayMs) const {
    script.push_back({delayMs, [](ChatRun&) {}});
}

// One build id ties the messages of a build together, while each call keeps its own id for its
// argument deltas and its later result. The calls share a single start, exec and request message
// but stream their arguments one call after the other. The caller must queue this before the steps
// that send results or ask for approval for these calls.
void ScriptedAssistant::buildTools(Script& script, const std::vector<ToolCall>& calls) const {
    const QString buildId = newId("build_");
    Json started = Json::array();
    Json completed = Json::array();
    QStringList names;
    for (const ToolCall& call : calls) {
        // The start message announces the calls with empty arguments, which the deltas then fill
        // in; the completing request carries the same arguments as a JSON object under "input".
        started.push_back({{"id", toStd(call.id)}, {"tool", toStd(call.tool)}, {"arguments", ""}});
        completed.push_back(
            {{"id", toStd(call.id)}, {"tool", toStd(call.tool)}, {"input", call.arguments}});
        names << call.tool;
    }
    script.push_back({delayMs_, [buildId, started](ChatRun& run) {
                          run.send({{"type", "tool_build_start"},
                                    {"message_id", toStd(buildId)},
                                    {"tools", started}});
                      }});
    for (const ToolCall& call : calls) {
        // The arguments are cut as serialized text, so a single delta is usually not valid JSON;
        // only the joined deltas of one call are. With a piece length of 8, a stretch without
        // whitespace is cut at 32 characters.
        const QString arguments = QString::fromUtf8(dumpJson(call.arguments));
        for (const QString& piece : streamPieces(arguments, 8)) {
            script.push_back({delayMs_, [buildId, id = call.id, piece](ChatRun& run) {
                                  run.send({{"type", "tool_build_delta"},
                                            {"message_id", toStd(buildId)},
                                            {"tool_id", toStd(id)},
                                            {"arguments_delta", toStd(piece)}});
                              }});
        }
    }
    script.push_back({delayMs_, [buildId](ChatRun& run) {
                          run.send({{"type", "tool_exec_start"}, {"message_id", toStd(buildId)}});
                      }});
    const QString message = QStringLiteral("Calling ") + names.join(QLatin1String(", "));
    script.push_back(
        {delayMs_, [buildId, completed, message](ChatRun& run) {
             const QString timestamp = run.now();
             const Json toolInfo = {{"tools", completed}};
             // As in sendToolResult, the request is stored before it is sent, and a failed store
             // leaves it unsent. The stored entry and the message share the tool info and the
             // timestamp.
             if (!run.store({{false, QStringLiteral("tool_request"), message, toolInfo, timestamp}},
                            false)) {
                 return;
             }
             run.send({{"type", "tool_request"},
                       {"message_id", "ui_tool_req_" + toStd(buildId)},
                       {"message", toStd(message)},
                       {"toolInfo", toolInfo},
                       {"timestamp", toStd(timestamp)}});
         }});
}

// The trimmed copy serves only to recognize a command; ordinary text goes to reply untouched, with
// its own leading and trailing whitespace.
Script ScriptedAssistant::scriptFor(const QString& message) const {
    const QString trimmed = message.trimmed();
    if (!trimmed.startsWith(QLatin1Char('/'))) {
        return reply(message);
    }
    static const QRegularExpression space(QStringLiteral("\\s"));
    // The command ends at the first whitespace of any kind, a line break included, and is compared
    // in lower case as a whole word. "/Note  My plan" splits at 5 into "/note" and "My plan",
    // while "/notes" matches nothing and gets unknownCommand. Without whitespace the argument is
    // empty, which the commands that take one handle themselves.
    const qsizetype split = trimmed.indexOf(space);
    const QString command = (split < 0 ? trimmed : trimmed.left(split)).toLower();
    const QString argument = split < 0 ? QString() : trimmed.mid(split + 1).trimmed();
    if (command == QLatin1String("/tools")) {
        return tools();
    }
    if (command == QLatin1String("/approve")) {
        return approve();
    }
    if (command == QLatin1String("/note")) {
        return note(argument);
    }
    if (command == QLatin1String("/remember")) {
        return remember(argument);
    }
    if (command == QLatin1String("/ratelimit")) {
        return rateLimit(argument);
    }
    if (command == QLatin1String("/servererror")) {
        return serverError();
    }
    if (command == QLatin1String("/messageerror")) {
        return messageError();
    }
    if (command == QLatin1String("/credit")) {
        return credit();
    }
    if (command == QLatin1String("/long")) {
        return longReply(argument);
    }
    if (command == QLatin1String("/history")) {
        return history(argument);
    }
    if (command == QLatin1String("/drop")) {
        return drop();
    }
    if (command == QLatin1String("/rtl")) {
        return rightToLeft();
    }
    if (command == QLatin1String("/help")) {
        return help();
    }
    return unknownCommand(command);
}

Script ScriptedAssistant::reply(const QString& message) const {
    Script script;
    // The user's text goes in through a single arg call, so a "%1" typed by the user is shown as
    // it is and not replaced again.
    say(script, QStringLiteral("# Reply\n"
                               "\n"
                               "You wrote:\n"
                               "\n"
                               "%1\n"
                               "\n"
                               "## Formatting\n"
                               "\n"
                               "Text can be *italic*, **bold**, ***bold and italic*** or "
                               "`code`.\n"
                               "\n"
                               "- A list item\n"
                               "- Another item\n"
                               "  - A nested item\n"
                               "    - Nested once more\n"
                               "- Back at the top\n"
                               "\n"
                               "1. First\n"
                               "2. Second\n"
                               "\n"
                               "## Tasks\n"
                               "\n"
                               "- [x] Read your message\n"
                               "- [ ] Answer it properly\n"
                               "\n"
                               "## Code\n"
                               "\n"
                               "```cpp\n"
                               "#include <iostream>\n"
                               "\n"
                               "int main() {\n"
                               "    std::cout << \"Hello from the assistant\\n\";\n"
                               "}\n"
                               "```\n"
                               "\n"
                               "Links: [the Qt documentation](https://doc.qt.io/qt-6/) and the "
                               "demo note [[Welcome]].\n"
                               "\n"
                               "Type /help to see the commands.")
                    .arg(quoted(message)));
    return script;
}

Script ScriptedAssistant::tools() const {
    Script script;
    const ToolCall search{newId("call_"), QStringLiteral("search_notes"),
                          Json{{"query", "launch plan"}, {"limit", 3}}};
    const ToolCall weather{newId("call_"), QStringLiteral("get_weather"),
                           Json{{"city", "Helsinki"}, {"units", "metric"}}};
    // Both calls go into one build, so the client sees two tools in one request and then a
    // separate result for each. The failing read_file call below gets a build of its own, queued
    // after these results.
    buildTools(script, {search, weather});
    // The eightfold delay stands in for the time a tool takes to work: a stream delay of 15 ms
    // gives 120 ms. The return value of sendToolResult can be ignored here because nothing follows
    // it in the step.
    script.push_back({delayMs_ * 8, [id = search.id](ChatRun& run) {
                          const Json found = {
                              {"matches",
                               {{{"path", "projects/launch-plan.md"}, {"score", 0.92}},
                                {{"path", "projects/meeting-notes.md"}, {"score", 0.61}}}},
                              {"total", 2}};
                          sendToolResult(run, id, QStringLiteral("search_notes"),
                                         QString::fromUtf8(dumpJson(found)), false);
                      }});
    script.push_back({delayMs_ * 8, [id = weather.id](ChatRun& run) {
                          sendToolResult(run, id, QStringLiteral("get_weather"),
                                         QStringLiteral("Helsinki: light rain, 7 °C, wind 4 m/s "
                                                        "from the south-west."),
                                         false);
                      }});
    const ToolCall read{newId("call_"), QStringLiteral("read_file"),
                        Json{{"path", "reports/2023.md"}}};
    buildTools(script, {read});
    script.push_back({delayMs_ * 8, [id = read.id](ChatRun& run) {
                          sendToolResult(run, id, QStringLiteral("read_file"),
                                         QStringLiteral("File not found: reports/2023.md"), true);
                      }});
    say(script, QStringLiteral("Two notes mention the launch plan, and it is raining in "
                               "Helsinki. The 2023 report does not exist."));
    return script;
}

// No mail is sent on either path; the approved branch only reports that it was. Both branches are
// built in advance with the id of the same call, and each ends with its own spoken reply, so
// nothing needs to be queued after the approval step.
Script ScriptedAssistant::approve() const {
    const ToolCall call{newId("call_"), QStringLiteral("send_email"),
                        Json{{"to", "team@example.com"},
                             {"subject", "Weekly update"},
                             {"body", "The launch plan is ready for review."}}};
    Script approved;
    approved.push_back({delayMs_ * 8, [id = call.id](ChatRun& run) {
                            sendToolResult(run, id, QStringLiteral("send_email"),
                                           QStringLiteral("Email sent to team@example.com"), false);
                        }});
    say(approved, QStringLiteral("Done: the weekly update is on its way to team@example.com."));
    Script rejected;
    rejected.push_back({delayMs_, [id = call.id](ChatRun& run) {
                            sendToolResult(run, id, QStringLiteral("send_email"),
                                           QStringLiteral("The user rejected this call; no "
                                                          "email was sent."),
                                           true);
                        }});
    say(rejected, QStringLiteral("All right, I did not send the email."));

    Script script;
    buildTools(script, {call});
    askApproval(script, call, std::move(approved), std::move(rejected));
    return script;
}

void ScriptedAssistant::askApproval(Script& script, const ToolCall& call, Script approved,
                                    Script rejected) const {
    // The two branches move into the step, and the run receives them when the step is played,
    // together with the request to show. The timestamp is taken at that moment too, not when the
    // script is built.
    script.push_back({delayMs_, [call, approved = std::move(approved),
                                 rejected = std::move(rejected)](ChatRun& run) {
                          run.awaitApproval(call.id,
                                            {{"type", "tool_approval_request"},
                                             {"tool_call_id", toStd(call.id)},
                                             {"tool_name", toStd(call.tool)},
                                             {"arguments", call.arguments},
                                             {"timestamp", toStd(run.now())}},
                                            approved, rejected);
                      }});
}

Script ScriptedAssistant::note(const QString& name) const {
    Script script;
    // The two checks come before the tool call is built, so a missing or malformed name gets a
    // plain reply and the user is never asked to approve a write that cannot happen.
    if (name.isEmpty()) {
        say(script, QStringLiteral("Usage: `/note NAME` writes NAME.md into your notes once you "
                                   "approve it."));
        return script;
    }
    const QString path = name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive)
                             ? name
                             : name + QLatin1String(".md");
    if (!NotesStore::isWellFormedPath(path)) {
        say(script, QStringLiteral("I cannot write a note at `%1`: a note path is relative to your "
                                   "notes folder and has no empty, \".\" or \"..\" parts.")
                        .arg(path));
        return script;
    }
    // The path ends in ".md" in some letter case at this point, so dropping three characters
    // always removes just the extension: "work/Ideas" becomes the path "work/Ideas.md" with the
    // title "Ideas", and "Plan.MD" keeps its name and gets "Plan".
    const QString title = path.section(QLatin1Char('/'), -1).chopped(3);
    const ToolCall call{newId("call_"), QStringLiteral("write_note"),
                        Json{{"path", toStd(path)}, {"content", toStd(noteText(title))}}};

    Script approved;
    // The file is written only inside this step, which is reached through approval. Its outcome is
    // not known while the script is built, so the closing reply is put together here and handed to
    // playNext. When the tool result cannot be stored, the step returns without queuing that
    // reply.
    approved.push_back(
        {delayMs_ * 8, [this, call, path, title](ChatRun& run) {
             const auto written = notes_.write(run.user(), path, noteText(title));
             Script after;
             if (written == NotesStore::WriteResult::Written) {
                 if (!sendToolResult(run, call.id, call.tool, QStringLiteral("Wrote ") + path,
                                     false)) {
                     return;
                 }
                 // A single arg call fills both places of "%1", the link's label and its target.
                 say(after, QStringLiteral("I wrote [%1](%1) into your notes; refresh the notes "
                                           "panel to see it.")
                                .arg(path));
             } else {
                 if (!sendToolResult(run, call.id, call.tool,
                                     QStringLiteral("Could not write ") + path, true)) {
                     return;
                 }
                 // Failed means that saving went wrong; any other result that is not Written is
                 // reported as a problem with the path itself.
                 say(after, written == NotesStore::WriteResult::Failed
                                ? QStringLiteral("I could not write %1: the service could not "
                                                 "save the file.")
                                      .arg(path)
                                : QStringLiteral("I could not write %1: the path is taken by a "
                                                 "folder or leads outside your notes.")
                                      .arg(path));
             }
             run.playNext(std::move(after));
         }});
    Script rejected;
    rejected.push_back({delayMs_, [call](ChatRun& run) {
                            sendToolResult(run, call.id, call.tool,
                                           QStringLiteral("The user rejected this call; no note "
                                                          "was written."),
                                           true);
                        }});
    say(rejected, QStringLiteral("All right, I did not write the note."));

    buildTools(script, {call});
    askApproval(script, call, std::move(approved), std::move(rejected));
    return script;
}

Script ScriptedAssistant::remember(const QString& text) const {
    Script script;
    if (text.isEmpty()) {
        say(script, QStringLiteral("Usage: `/remember TEXT` stores TEXT as a memory."));
        return script;
    }
    const ToolCall call{newId("call_"), QStringLiteral("save_memory"), Json{{"text", toStd(text)}}};
    buildTools(script, {call});
    // Unlike a note, a memory needs no approval, so the step follows the build directly. addMemory
    // returns either an error or the new record; on an error the run is told and no tool result is
    // sent. The id and time in the result come from the record that the store returned.
    script.push_back(
        {delayMs_ * 8, [this, call, text](ChatRun& run) {
             const auto added =
                 store_.addMemory(run.user(), text, isoTimestamp(QDateTime::currentDateTimeUtc()));
             if (const auto* error = std::get_if<StoreError>(&added)) {
                 run.failToStore(QStringLiteral("Could not store the memory"), *error);
                 return;
             }
             const MemoryRecord& memory = std::get<MemoryRecord>(added);
             const Json saved = {{"id", toStd(memory.id)}, {"added_at", toStd(memory.addedAt)}};
             sendToolResult(run, call.id, call.tool, QString::fromUtf8(dumpJson(saved)), false);
         }});
    say(script, QStringLiteral("I will remember that: %1").arg(text));
    return script;
}

Script ScriptedAssistant::rateLimit(const QString& argument) const {
    Script script;
    // No argument means the default of 10 seconds, whereas a bad one, such as "-1" or "3601", gets
    // the usage text. Zero is accepted and gives a retry at once.
    const auto seconds = argument.isEmpty() ? std::optional<int>(kDefaultRateLimitSeconds)
                                            : parseCount(argument, 0, kMaxRateLimitSeconds);
    if (!seconds) {
        say(script, QStringLiteral("Usage: `/ratelimit [SECONDS]`, with SECONDS from 0 to %1.")
                        .arg(kMaxRateLimitSeconds));
        return script;
    }
    script.push_back(
        {delayMs_, [seconds = *seconds](ChatRun& run) {
             run.send({{"type", "rate_limit_retry"},
                       {"attempt", 1},
                       {"max_attempts", 3},
                       {"retry_delay_seconds", seconds},
                       {"error_message", toStd(QStringLiteral("Rate limit exceeded; retrying in %1 "
                                                              "seconds")
                                                   .arg(seconds))}});
         }});
    // No request is really retried: the script waits for the same time that it announced and then
    // answers.
    wait(script, *seconds * 1000);
    say(script, QStringLiteral("The retry after %1 seconds went through, so here is the answer.")
                    .arg(*seconds));
    return script;
}

Script ScriptedAssistant::serverError() const {
    Script script;
    // This is the whole script: no stream is opened and no step follows, so the message is the
    // last thing this script sends.
    script.push_back(
        {delayMs_, [](ChatRun& run) {
             run.send({{"type", "server_error_retry"},
                       {"error_message", "Internal server error (simulated by /servererror)"}});
         }});
    return script;
}

Script ScriptedAssistant::messageError() const {
    Script script;
    script.push_back({delayMs_, [](ChatRun& run) { run.startStream(); }});
    for (const QString& piece :
         streamPieces(QStringLiteral("I was about to explain it all, but "), 12)) {
        script.push_back({delayMs_, [piece](ChatRun& run) { run.appendStream(piece); }});
    }
    script.push_back({delayMs_, [](ChatRun& run) {
                          run.failStream("message_error",
                                         QStringLiteral("The reply failed halfway (simulated by "
                                                        "/messageerror)"));
                      }});
    return script;
}

Script ScriptedAssistant::credit() const {
    Script script;
    // Fails without a startStream before it, unlike messageError, so the client has to handle an
    // error for a reply that has no text yet.
    script.push_back({delayMs_, [](ChatRun& run) {
                          run.failStream("credit_balance_error",
                                         QStringLiteral("Your credit balance is exhausted "
                                                        "(simulated by /credit)"));
                      }});
    return script;
}

Script ScriptedAssistant::longReply(const QString& argument) const {
    Script script;
    const auto length = parseCount(argument, 1, static_cast<int>(kMaxLongReply));
    if (!length) {
        say(script,
            QStringLiteral("Usage: `/long N`, with N characters from 1 to %1.").arg(kMaxLongReply));
        return script;
    }
    // The piece length grows with the reply to keep the number of steps near 300: 200000
    // characters use pieces of at least 666, while up to about 3600 characters the usual 12
    // applies.
    say(script, longText(*length), std::max<qsizetype>(12, *length / 300));
    return script;
}

Script ScriptedAssistant::history(const QString& argument) const {
    Script script;
    const auto count = parseCount(argument, 1, kMaxHistoryEntries);
    if (!count) {
        say(script, QStringLiteral("Usage: `/history N`, with N entries from 1 to %1.")
                        .arg(kMaxHistoryEntries));
        return script;
    }
    // The step holds only the count and creates the entries when it runs. Odd entries are the
    // user's and even ones the assistant's, so 3 gives user, text, user. All share one timestamp,
    // so their order rests on their position in the list. They are stored in one call, and the
    // history is sent again only if that succeeded.
    script.push_back({delayMs_, [count = *count](ChatRun& run) {
                          const QString timestamp = run.now();
                          std::vector<HistoryEntry> entries;
                          for (int k = 1; k <= count; ++k) {
                              const bool isUser = k % 2 == 1;
                              entries.push_back(
                                  {isUser, isUser ? QStringLiteral("user") : QStringLiteral("text"),
                                   QStringLiteral("History entry %1 of %2").arg(k).arg(count),
                                   std::nullopt, timestamp});
                          }
                          if (run.store(entries, true)) {
                              run.resendHistory();
                          }
                      }});
    return script;
}

Script ScriptedAssistant::drop() const {
    Script script;
    const QStringList pieces = streamPieces(kDropText, 12);
    // The text gives 12 pieces, so the cut is 4: the channel is dropped after "This reply is cut
    // off: the service closes the channel ".
    const qsizetype cut = pieces.size() / 3;
    script.push_back({delayMs_, [](ChatRun& run) { run.startStream(); }});
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == cut) {
            script.push_back({delayMs_, [](ChatRun& run) { run.dropOrigin(); }});
        }
        // The remaining pieces and endStream are queued regardless of the drop, so the run still
        // completes the whole reply after the channel has gone.
        script.push_back(
            {delayMs_, [piece = pieces[i]](ChatRun& run) { run.appendStream(piece); }});
    }
    script.push_back({delayMs_, [](ChatRun& run) { run.endStream(); }});
    return script;
}

Script ScriptedAssistant::rightToLeft() const {
    Script script;
    say(script, kRightToLeft);
    return script;
}

Script ScriptedAssistant::help() const {
    Script script;
    say(script, kHelp);
    return script;
}

Script ScriptedAssistant::unknownCommand(const QString& command) const {
    Script script;
    // The command arrives in lower case and without its argument, so "/Foo bar" is answered as
    // `/foo`.
    say(script, QStringLiteral("I do not know the command `%1`. Type /help to see the commands.")
                    .arg(command));
    return script;
}

} // namespace devservice
