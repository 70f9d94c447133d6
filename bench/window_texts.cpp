// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "window_texts.h"

#include "chat/chat_message.h"

namespace window_texts {

namespace {

// Generates the texts and JSON frames that the window is fed. A small pseudo-random word source
// builds Markdown sentences, which are stacked into sections and whole replies, or spread over the
// entries of a history frame. The streaming frames share one JSON helper, and a long text can be
// cut into pieces that each fit a delta frame. Since the word source starts from a fixed state,
// nothing here depends on the clock or on earlier calls.
const QStringList kWords = {
    QStringLiteral("the"),        QStringLiteral("window"),   QStringLiteral("renders"),
    QStringLiteral("a"),          QStringLiteral("reply"),    QStringLiteral("while"),
    QStringLiteral("it"),         QStringLiteral("streams"),  QStringLiteral("from"),
    QStringLiteral("service"),    QStringLiteral("and"),      QStringLiteral("every"),
    QStringLiteral("block"),      QStringLiteral("of"),       QStringLiteral("text"),
    QStringLiteral("is"),         QStringLiteral("laid"),     QStringLiteral("out"),
    QStringLiteral("once"),       QStringLiteral("so"),       QStringLiteral("scrolling"),
    QStringLiteral("stays"),      QStringLiteral("smooth"),   QStringLiteral("configuration"),
    QStringLiteral("request"),    QStringLiteral("returns"),  QStringLiteral("value"),
    QStringLiteral("with"),       QStringLiteral("latency"),  QStringLiteral("under"),
    QStringLiteral("load"),       QStringLiteral("measured"), QStringLiteral("in"),
    QStringLiteral("production"),
};

// Deterministic words, so every run shows the same text.
class Words {
public:
    // Steps a linear congruential generator whose unsigned product wraps by design. The shift
    // keeps the upper 16 bits, so the cast to int cannot go negative. From state 7 the first step
    // gives 3429651764, the shift 52332, and 52332 % 34 picks index 6, "it". Adding or removing a
    // word changes nearly every text.
    QString next() {
        return kWords[int((state_ = state_ * 1103515245u + 12345u) >> 16) % kWords.size()];
    }
    // The first word is capitalised and stays plain; later ones get markup by position, and the
    // earlier branch wins where two match. With 24 words, 3 and 14 are bold, 5 and 18 are inline
    // code and 7 is a link.
    QString sentence(int words) {
        QString text;
        for (int i = 0; i < words; ++i) {
            QString word = next();
            if (i == 0)
                word[0] = word[0].toUpper();
            else if (i % 11 == 3)
                word = QStringLiteral("**") + word + QStringLiteral("**");
            else if (i % 13 == 5)
                word = QLatin1Char('`') + word + QStringLiteral("()`");
            else if (i % 17 == 7)
                word = QLatin1Char('[') + word + QStringLiteral("](https://example.org/") + word +
                       QLatin1Char(')');
            text += (i == 0 ? QString() : QStringLiteral(" ")) + word;
        }
        return text + QLatin1Char('.');
    }

private:
    // Each new instance repeats the same sequence, so callers pass one instance along to keep
    // successive sentences different.
    unsigned state_ = 7;
};

QString codeBlock(int lines, int section) {
    QString code = QStringLiteral("```cpp\n");
    for (int i = 0; i < lines; ++i) {
        code += QStringLiteral("    const auto value%1 = compute(input[%1], %2); // step %1\n")
                    .arg(i)
                    .arg(section);
    }
    return code + QStringLiteral("```\n\n");
}

QString section(Words& words, int number) {
    QString text = QStringLiteral("## Section %1\n\n").arg(number);
    text += words.sentence(24) + QLatin1Char(' ') + words.sentence(18) + QStringLiteral("\n\n");
    for (int i = 0; i < 5; ++i)
        text += QStringLiteral("- ") + words.sentence(9) + QLatin1Char('\n');
    // The leading newline leaves a blank line after the bullets; without it Markdown would take
    // this paragraph as part of the last item.
    text += QLatin1Char('\n') + words.sentence(30) + QStringLiteral("\n\n");
    // Sections 4, 9, 14 and so on carry a 160-line block, the others 14 lines.
    text += codeBlock(number % 5 == 4 ? 160 : 14, number);
    for (int i = 1; i <= 4; ++i)
        text += QString::number(i) + QStringLiteral(". ") + words.sentence(12) + QLatin1Char('\n');
    return text + QLatin1Char('\n') + words.sentence(20) + QStringLiteral("\n\n");
}

QString frame(const Json& json) {
    return QString::fromStdString(json.dump());
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

// Appends whole sections until the size is reached, then cuts to exactly that many characters, so
// the end may fall inside a word or an open code fence. A shorter reply is a prefix of a longer
// one.
QString realisticReply(int size) {
    Words words;
    QString text;
    for (int number = 1; text.size() < size; ++number)
        text += section(words, number);
    text.truncate(size);
    return text;
}

// Without a space or newline there is no word boundary to wrap at, whatever the size.
QString unbrokenLine(int size) {
    QString text;
    text.reserve(size);
    const QString piece = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

// Entries follow a fixed cycle of ten by index, so a given count yields the same mix: user texts
// at 0 and 5, a tool request at 2, its result at 3, and replies or notices elsewhere.
QString historyFrame(qint64 conversationId, int entries) {
    Words words;
    Json history = Json::array();
    for (int i = 0; i < entries; ++i) {
        // The index counts seconds but only hours and minutes are written, so 60 neighbours share
        // a timestamp. Entry 3660 gets 09:01; after 43200 entries the hour wraps back to 08.
        const std::string timestamp = QStringLiteral("2024-05-02T%1:%2:00Z")
                                          .arg(8 + i / 3600 % 12, 2, 10, QLatin1Char('0'))
                                          .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                          .toStdString();
        Json entry = {{"timestamp", timestamp}};
        switch (i % 10) {
        case 0:
        case 5:
            entry["isUser"] = true;
            entry["text"] = utf8(words.sentence(14));
            break;
        case 2:
            entry["type"] = "tool_request";
            entry["text"] = "";
            entry["toolInfo"] = {
                {"tools",
                 {{{"tool", "search_notes"},
                   {"input", {{"query", utf8(words.sentence(4))}, {"limit", 10}}}}}}};
            break;
        case 3:
            entry["type"] = "tool_result";
            // The result is JSON held in a string, so it is escaped once more when the frame is
            // dumped.
            entry["text"] = utf8(QStringLiteral(R"({"matches": ["%1", "%2"], "count": 2})")
                                     .arg(words.next(), words.next()));
            entry["toolInfo"] = {{"tool", "search_notes"}, {"is_error", false}};
            break;
        case 7:
            // Of every hundred entries, number 7 is an error and 17 an info line; 27 to 97 are
            // plain replies.
            if (i % 100 == 7) {
                entry["type"] = "error";
                entry["text"] = "The service did not answer in time.";
            } else if (i % 100 == 17) {
                entry["type"] = "info";
                entry["text"] = "Conversation renamed.";
            } else {
                entry["text"] = utf8(words.sentence(20));
            }
            break;
        default:
            // One reply in twenty is long.
            entry["text"] = utf8(i % 200 == 1 ? realisticReply(6000)
                                              : words.sentence(24) + QStringLiteral("\n\n- ") +
                                                    words.sentence(8) + QStringLiteral("\n- ") +
                                                    words.sentence(8));
            break;
        }
        history.push_back(std::move(entry));
    }
    return frame(
        {{"type", "load_history"}, {"conversation_id", conversationId}, {"history", history}});
}

QString messageStartFrame(const QString& messageId) {
    return frame({{"type", "message_start"}, {"message_id", utf8(messageId)}});
}

// Carries no message id, unlike the start frame, so the order of the frames alone ties a delta to
// its message.
QString messageDeltaFrame(const QString& delta) {
    return frame({{"type", "message_delta"}, {"delta", utf8(delta)}});
}

QString messageEndFrame() {
    return frame({{"type", "message_end"},
                  {"token_usage", {{"new_tokens", 1200}, {"cache_read_tokens", 300}}}});
}

QString toolResultFrame(const QString& result) {
    return frame({{"type", "tool_result"},
                  {"tool", "read_file"},
                  {"is_error", false},
                  {"result", utf8(result)}});
}

// The size must be above zero, or the loop never advances. Ten characters cut by 4 give pieces of
// 4, 4 and 2, which join back to the text; an empty text gives an empty list.
QStringList deltas(const QString& text, int size) {
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += size)
        pieces << text.mid(at, size);
    return pieces;
}

} // namespace window_texts
