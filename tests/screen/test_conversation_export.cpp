// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// "Save Conversation As…": the markdown written for a conversation with every kind of entry,
// the file name offered, and a write that fails saying why.
#include "screen/conversation_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A conversation is turned into one markdown text, its title into a file name, and the text is
// written to disk or refused with a reason. The markdown test passes entries newest first and
// compares the result with a complete expected text that runs oldest first. File names are checked
// from a table of titles, and writing is checked in a temporary folder that goes away with the
// test. The entry helper sets freshId on each message, so the lists need not do so.
std::shared_ptr<ChatMessage> entry(ChatMessageFields fields) {
    fields.freshId = true;
    return std::make_shared<ChatMessage>(std::move(fields));
}

} // namespace

class TestConversationExport : public QObject {
    Q_OBJECT

private slots:
    // Every entry from the oldest on, with who and when; replies as the service sent them;
    // tool calls, results and approvals in fences that their text cannot close.
    void theSavedTextOfEveryKind() {
        // Newest first, as the store holds them.
        const QList<std::shared_ptr<ChatMessage>> messages = {
            entry({.type = "info", .text = "Reconnected"}),
            entry({.type = "error",
                   .text = "Error sending message: closed",
                   .timestamp = "2024-05-02T08:34:00Z"}),
            entry({.type = "compressed_context", .text = "ignored"}),
            entry({.type = "tool_approval_request",
                   .approvalData = Json{{"tool_call_id", "c1"},
                                        {"tool_name", "send_mail"},
                                        {"arguments", Json{{"to", "ada@example.com"}}}},
                   .text = "Tool approval needed for send_mail"}),
            entry({.type = "tool_result",
                   .toolInfo = Json{{"tool", "run"}, {"is_error", true}},
                   .text = "failed: ``` in the output"}),
            entry({.type = "tool_result",
                   .toolInfo = Json{{"tool", "read_file"}},
                   .text = "{\"lines\": 3, \"first\": \"# Plan\"}",
                   .timestamp = "2024-05-02T08:32:00Z"}),
            entry(
                {.type = "tool_request",
                 .toolInfo = Json{{"tools",
                                   {Json{{"tool", "read_file"}, {"input", Json{{"path", "a.md"}}}},
                                    Json{{"tool", "web_search"}, {"input", "{\"qu"}}}}},
                 .text = "Let me look"}),
            entry({.type = "assistant",
                   .text = "Here is **the plan**:\n\n```\nls\n```",
                   .timestamp = "2024-05-02T08:31:00Z",
                   .tokenUsage = Json{{"new_tokens", 12}}}),
            entry({.isUser = true,
                   .type = "user",
                   .text = "What is *the plan*?",
                   .timestamp = "2024-05-02T08:30:00Z"}),
        };
        // One line an entry of the list; moc reads a raw string's "#" lines as directives.
        const QStringList lines = {
            "# Q3 plan: review",
            "",
            "## You · 2024-05-02T08:30:00Z",
            "",
            "What is *the plan*?",
            "",
            "## Assistant · 2024-05-02T08:31:00Z",
            "",
            "Here is **the plan**:",
            "",
            "```",
            "ls",
            "```",
            "",
            "## Tool call",
            "",
            "Let me look",
            "",
            "**Read File**",
            "",
            "```json",
            "{",
            "  \"path\": \"a.md\"",
            "}",
            "```",
            "",
            "**Web Search**",
            "",
            "```",
            "{\"qu",
            "```",
            "",
            "## Tool result: Read File (Success) · 2024-05-02T08:32:00Z",
            "",
            "```json",
            "{",
            "  \"lines\": 3,",
            "  \"first\": \"# Plan\"",
            "}",
            "```",
            "",
            "## Tool result: Run (Error)",
            "",
            "````",
            "failed: ``` in the output",
            "````",
            "",
            "## Tool approval request: send_mail",
            "",
            "```json",
            "{",
            "  \"to\": \"ada@example.com\"",
            "}",
            "```",
            "",
            "---",
            "",
            "*Conversation Compressed*",
            "",
            "## Error · 2024-05-02T08:34:00Z",
            "",
            "Error sending message: closed",
            "",
            "## Notice",
            "",
            "Reconnected",
        };
        // The expected text shows several choices. Output holding three backticks gets a fence of
        // four; the input cut off after "{\"qu" is no valid JSON, so it is fenced as it came,
        // without the json tag; token usage and the text of the compressed entry are left out; an
        // entry without a timestamp gets a heading without one. The join adds no final line break,
        // so it is added here.
        const QString expected = lines.join(u'\n') + u'\n';
        // The title's line break has to become a blank, or "review" would drop out of the heading
        // into a paragraph of its own.
        const QString written = conversation_export::markdown("Q3 plan:\nreview", messages);
        // QCOMPARE shortens long strings in its message, so a mismatch prints the whole text
        // first, unquoted to keep its line breaks.
        if (written != expected)
            qWarning().noquote() << written;
        QCOMPARE(written, expected);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Q3 plan"
                               << "Q3 plan.md";
        // The leading dots are dropped, and each refused character becomes a dash of its own: ">|"
        // gives two dashes, not one. Inner blanks stay.
        QTest::newRow("folders and refused characters") << "../a/b\\c: \"d\" <e>|f?*"
                                                        << "-a-b-c- -d- -e--f--.md";
        // A name that starts with a dot is hidden on Unix, so the user would not find the saved
        // file.
        QTest::newRow("hidden") << ".profile"
                                << "profile.md";
        QTest::newRow("control characters") << "one\ntwo\tthree"
                                            << "one-two-three.md";
        // The outer blanks are trimmed and the slash becomes a dash, so this title does not count
        // as empty and gets no default name.
        QTest::newRow("nothing left") << " / "
                                      << "-.md";
        // Without a default the name would be the bare extension, which is itself a hidden file.
        QTest::newRow("empty") << ""
                               << "Conversation.md";
        // The title is cut to 100 characters before the extension is added, so 300 letters give a
        // name of 103 and ".md" is not lost.
        QTest::newRow("long") << QString("x").repeated(300) << QString("x").repeated(100) + ".md";
        QTest::newRow("right to left") << "שיחה"
                                       << "שיחה.md";
    }
    void fileNames() {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(conversation_export::fileName(name), file);
    }

    // A file is replaced whole; a write that cannot happen says where and why, and leaves
    // nothing behind.
    void writing() {
        QTemporaryDir folder;
        const QString path = folder.filePath("saved.md");
        {
            // The inner block closes the file, which flushes the old bytes to disk before the
            // write under test begins. The old content is much longer than the new, so a write
            // that did not replace the whole file would leave x's after "# Short".
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        // No value means success; a failure returns the message for the user.
        QCOMPARE(conversation_export::write(path, "# Short\n"), std::nullopt);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("# Short\n"));

        // A folder that does not exist makes the write fail for any user, whereas a read-only
        // folder would not stop root.
        const QString missing = folder.filePath("no such folder/saved.md");
        const auto failure = conversation_export::write(missing, "# Short\n");
        QVERIFY(failure);
        QVERIFY2(failure->startsWith("Could not save the conversation to " + missing + ": "),
                 qPrintable(*failure));
        // The message must go on after the prefix with a reason. The wording of that reason
        // depends on the system, so only its presence is checked.
        QVERIFY2(failure->size() >
                     QString("Could not save the conversation to " + missing + ": ").size(),
                 qPrintable(*failure));
        // A temporary file left beside the target would be listed here as well.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"saved.md"});
    }
};

QTEST_GUILESS_MAIN(TestConversationExport)
#include "test_conversation_export.moc"
