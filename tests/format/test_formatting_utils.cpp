// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "clock/manual_clock.h"
#include "format/formatting_utils.h"
#include "format/label_text.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {
// Checks the text that formatting functions produce for display: ages and timestamps, token
// counts, tool names, arguments and results as Markdown, front matter and shortened labels. Most
// tests come in pairs: Qt Test calls the slot ending in "_data" to fill a table, then runs the
// slot of the same stem once per row, where QFETCH reads the columns by name and type. The time
// tests measure against one fixed moment instead of the system clock, which gives the expected
// texts only once the zone set up at the start is in force.
const QDateTime now(QDate(2024, 3, 7), QTime(14, 5, 9));
} // namespace

// Local time is five and a half hours ahead of UTC here, so that local readings, "Z" and offsets
// give different answers; "now" is 2024-03-07 14:05:09 local.
class TestFormattingUtils : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // In a POSIX zone string the sign is reversed, so "-5:30" means east of UTC. The moment
        // above was constructed before this runs, during static initialisation; the comparison
        // proves that it is nevertheless read in the new zone, as 08:35:09 UTC. Without that, the
        // rows with "Z" or an offset would give other ages.
        qputenv("TZ", "XST-5:30");
        tzset();
        QCOMPARE(now.offsetFromUtc(), 5 * 3600 + 1800);
    }

    void relativeTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Against 08:35:09 UTC this is 59 seconds, the last whole second before minutes begin.
        QTest::newRow("59 seconds") << "2024-03-07T08:34:10Z"
                                    << "just now";
        QTest::newRow("future") << "2024-03-09T00:00:00Z"
                                << "just now";
        QTest::newRow("60 seconds") << "2024-03-07T08:34:09Z"
                                    << "1 minute ago";
        // The age is 59.999 seconds: fractions must count, as dropping them from the text would
        // make it a full minute.
        QTest::newRow("fraction short of a minute") << "2024-03-07T08:34:09.001Z"
                                                    << "just now";
        QTest::newRow("fraction past a minute") << "2024-03-07T08:34:08.999999Z"
                                                << "1 minute ago";
        QTest::newRow("59 minutes") << "2024-03-07T07:35:10Z"
                                    << "59 minutes ago";
        // 61 whole minutes give one hour: units are rounded down, and the remainder is not shown.
        QTest::newRow("61 minutes") << "2024-03-07T07:34:09Z"
                                    << "1 hour ago";
        // Without a zone the text is local time, so 11:05:09 is three hours before 14:05:09. Read
        // as UTC it would lie in the future and give "just now".
        QTest::newRow("local, no zone") << "2024-03-07T11:05:09"
                                        << "3 hours ago";
        QTest::newRow("blank separator") << "2024-03-07 13:05:09"
                                         << "1 hour ago";
        // 09:35:09 at +02:00 is 07:35:09 UTC, exactly one hour before the reference moment.
        QTest::newRow("offset") << "2024-03-07T09:35:09+02:00"
                                << "1 hour ago";
        QTest::newRow("offset without colon") << "2024-03-07T06:35:09-0100"
                                              << "1 hour ago";
        // ISO 8601 also permits a form without dashes and colons, and a comma before the fraction.
        // This one is 59.5 seconds old.
        QTest::newRow("basic format") << "20240307T083409,5Z"
                                      << "just now";
        // One hour short of seven days, counted across 29 February, so it must still be given in
        // days.
        QTest::newRow("6 days 23 hours") << "2024-02-29T09:35:09Z"
                                         << "6 days ago";
        QTest::newRow("13 days") << "2024-02-23T08:35:09Z"
                                 << "1 week ago";
        // 29 days are four full weeks and one day; weeks are still the unit here, while the next
        // row, at 45 days, has moved on to months.
        QTest::newRow("29 days") << "2024-02-07T08:35:09Z"
                                 << "4 weeks ago";
        QTest::newRow("45 days") << "2024-01-22T08:35:09Z"
                                 << "1 month ago";
        QTest::newRow("400 days") << "2023-02-01T08:35:09Z"
                                  << "1 year ago";
        QTest::newRow("731 days") << "2022-03-07T08:35:09Z"
                                  << "2 years ago";
        // A bare date counts from the start of that day, giving two days and some hours, rounded
        // down to two.
        QTest::newRow("date only") << "2024-03-05"
                                   << "2 days ago";
        // From here on the input is no acceptable time, and it comes back unchanged rather than as
        // an error or an empty text.
        QTest::newRow("not a date") << "yesterday"
                                    << "yesterday";
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z"
                                  << "2024-13-01T00:00:00Z";
        QTest::newRow("hour 24") << "2024-03-01T24:00:00Z"
                                 << "2024-03-01T24:00:00Z";
        QTest::newRow("trailing text") << "2024-03-01T10:00:00Z!"
                                       << "2024-03-01T10:00:00Z!";
        QTest::newRow("empty") << ""
                               << "";
    }
    void relativeTime() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(formatRelativeTime(text, now), shown);
    }

    void relativeTimeReadsTheClock() {
        ManualClock clock(now);
        QCOMPARE(formatRelativeTime("2024-03-07T14:00:09", clock), "5 minutes ago");
        // The second call passes the same text but gets another answer, so the overload must ask
        // the clock at each call. The age grows from 5 to 65 minutes.
        clock.advance(std::chrono::hours(1));
        QCOMPARE(formatRelativeTime("2024-03-07T14:00:09", clock), "1 hour ago");
    }

    void timestamp_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("today morning") << "2024-03-07 09:05:00"
                                       << "9:05 AM";
        QTest::newRow("today afternoon") << "2024-03-07 14:05:00.123456"
                                         << "2:05 PM";
        QTest::newRow("after midnight") << "2024-03-07 00:30:00"
                                        << "12:30 AM";
        QTest::newRow("this year") << "2024-01-15 12:00:00"
                                   << "Jan 15 12:00 PM";
        // The day of the month equals that of the reference moment, so a comparison of day numbers
        // alone would wrongly leave out the date.
        QTest::newRow("same day other month") << "2024-01-07 08:00:00"
                                              << "Jan 7 8:00 AM";
        QTest::newRow("other year") << "2023-12-31 23:59:59"
                                    << "Dec 31, 2023 11:59 PM";
        // The clock reading is shown as written, not converted: in local time this would be 04:30
        // on 7 March, and so "4:30 AM" without a date.
        QTest::newRow("shown in its own zone") << "2024-03-06 23:00:00Z"
                                               << "Mar 6 11:00 PM";
        // The text is taken apart at blanks, and just the date and the time are used; an offset
        // standing apart as a third piece changes nothing.
        QTest::newRow("third piece ignored") << "2024-03-07 14:05:00 +05:00"
                                             << "2:05 PM";
        // With "T" in place of the blank there is no second piece, so the text is returned as it
        // is, unlike in the relative times above.
        QTest::newRow("one piece") << "2024-03-07T14:05:00"
                                   << "2024-03-07T14:05:00";
        QTest::newRow("unreadable") << "2024-03-07 soon"
                                    << "2024-03-07 soon";
        QTest::newRow("empty") << ""
                               << "";
    }
    void timestamp() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(formatTimestampForDisplay(text, now), shown);
        // The overload taking a clock must agree with the one taking a moment, for each row.
        QCOMPARE(formatTimestampForDisplay(text, ManualClock(now)), shown);
    }

    void tokenUsage_data() {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no cache") << "{\"new_tokens\":12}"
                                  << "💰 12 new tokens";
        QTest::newRow("zero cached") << "{\"new_tokens\":12,\"cache_read_tokens\":0}"
                                     << "💰 12 new tokens";
        QTest::newRow("cached") << "{\"cache_read_tokens\":3,\"new_tokens\":12}"
                                << "💰 12 new tokens (3 cached)";
        QTest::newRow("empty") << "{}"
                               << "💰 0 new tokens";
        // Neither a fraction nor a number in quotes counts as an integer. Both fall back to zero,
        // and a cached count of zero drops the bracket.
        QTest::newRow("not integers") << "{\"new_tokens\":1.5,\"cache_read_tokens\":\"3\"}"
                                      << "💰 0 new tokens";
        QTest::newRow("negative cached") << "{\"new_tokens\":1,\"cache_read_tokens\":-4}"
                                         << "💰 1 new tokens";
        // This is the largest unsigned 64-bit value; going through a signed integer or a double
        // would change its digits.
        QTest::newRow("huge") << "{\"new_tokens\":18446744073709551615,\"cache_read_tokens\":1}"
                              << "💰 18446744073709551615 new tokens (1 cached)";
        QTest::newRow("not an object") << "[1]"
                                       << "💰 0 new tokens";
    }
    void tokenUsage() {
        QFETCH(QString, usage);
        QFETCH(QString, shown);
        QCOMPARE(formatTokenUsageForDisplay(Json::parse(usage.toStdString())), shown);
    }

    void toolName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("snake") << "read_file"
                               << "Read File";
        // Each underscore becomes a blank of its own; runs are not merged, and a leading one is
        // kept as a blank too.
        QTest::newRow("double underscore") << "a__b"
                                           << "A  B";
        QTest::newRow("leading underscore") << "_x"
                                            << " X";
        QTest::newRow("empty") << ""
                               << "";
        // Just the first letter of a word is raised and the others stay, so "URL" does not become
        // "Url". A blank starts a new word as an underscore does.
        QTest::newRow("rest unchanged") << "get_URL list"
                                        << "Get URL List";
        // The capital of this letter is two characters, so raising the first letter can lengthen
        // the name; mapping one character to one would miss this.
        QTest::newRow("sharp s") << "ßtool"
                                 << "SStool";
    }
    void toolName() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(formatToolName(name), shown);
    }

    void arguments_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("markdown");
        const QString fifty(50, 'a');
        const QString fiftyOne(51, 'b');
        const QString url = "https://example.com/" + QString(60, 'p');
        QTest::newRow("empty") << "{}"
                               << "*No arguments*";
        // Members keep the order of the JSON text; sorted by key, "max_lines" would come first.
        QTest::newRow("object order") << "{\"path\":\"notes/a.md\",\"max_lines\":10}"
                                      << "**Path:** notes/a.md\n\n\n**Max Lines:** 10";
        // 50 characters is the longest ordinary text that stays on the line of its label. From 51,
        // or with a line feed at whatever length, it moves to a block below.
        QTest::newRow("50 characters") << "{\"t\":\"" + fifty + "\"}"
                                       << "**T:** " + fifty;
        QTest::newRow("51 characters") << "{\"t\":\"" + fiftyOne + "\"}"
                                       << "**T:**\n\n\n" + fiftyOne;
        QTest::newRow("short with line feed") << "{\"t\":\"a\\nb\"}"
                                              << "**T:**\n\n\na\nb";
        // The address has 80 characters and still stays beside its label, an exception to the
        // bound of 50.
        QTest::newRow("long address") << "{\"u\":\"" + url + "\"}"
                                      << "**U:** " + url;
        // A text that itself holds a JSON object is parsed and laid out as nested members,
        // indented by two blanks, with its list another level down.
        QTest::newRow("JSON inside a text")
            << "{\"data\":\"{\\\"alpha_beta\\\": 1, \\\"gamma\\\": [1, 2], \\\"delta\\\": "
               "\\\"xxxxxxxx\\\"}\"}"
            << "**Data:**\n\n\n  **Alpha Beta:** 1\n\n\n  **Gamma:**\n    - 1\n    - 2\n\n\n  "
               "**Delta:** xxxxxxxx";
        // Numbers keep a readable form of their own: 1.0 does not shrink to 1, and the exponent of
        // 1.5e-7 is not padded to two digits.
        QTest::newRow("values")
            << "{\"a\":null,\"b\":true,\"c\":1.0,\"d\":1e21,\"e\":1.5e-7,\"f\":0.1}"
            << "**A:** null\n\n\n**B:** true\n\n\n**C:** 1.0\n\n\n**D:** "
               "1e+21\n\n\n**E:** 1.5e-7\n\n\n**F:** 0.1";
        // Items that are lists or objects get a heading numbered from one, with their content
        // indented below; plain values are simple bullets.
        QTest::newRow("nested lists") << "{\"rows\":[[1],{\"k\":\"v\"}]}"
                                      << "**Rows:**\n  - **Item 1:**\n    - 1\n  - **Item "
                                         "2:**\n\n\n    **K:** v";
    }
    void arguments() {
        QFETCH(QString, json);
        QFETCH(QString, markdown);
        QCOMPARE(formatArgumentsAsMarkdown(Json::parse(json.toStdString())), markdown);
    }

    void toolResult_data() {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("structured");
        // The empty list leaves its label with nothing after it, and "zeta" stays ahead of "alpha"
        // as in the input.
        QTest::newRow("object") << "{\"zeta\":1,\"alpha\":{\"x\":[]}}"
                                << "**Zeta:** 1\n\n\n**Alpha:**\n\n\n  **X:**" << true;
        QTest::newRow("list of objects") << "[{\"a\":1},{\"b\":[true,null]}]"
                                         << "- **Item 1:**\n\n\n  **A:** 1\n- **Item 2:**\n\n\n  "
                                            "**B:**\n    - true\n    - null"
                                         << true;
        // A bare JSON text or number also counts as structured. The quotes belong to the JSON and
        // are gone from the output.
        QTest::newRow("JSON text") << "\"hello\""
                                   << "hello" << true;
        QTest::newRow("number") << "42"
                                << "42" << true;
        QTest::newRow("empty") << ""
                               << "" << false;
        // Input that does not parse as JSON is passed through untouched, its asterisks not
        // escaped, and the flag tells the caller so.
        QTest::newRow("plain text") << "Error: *not* found"
                                    << "Error: *not* found" << false;
    }
    void toolResult() {
        QFETCH(QString, result);
        QFETCH(QString, markdown);
        QFETCH(bool, structured);
        const auto shown = toolResultMarkdown(result);
        QCOMPARE(shown.markdown, markdown);
        QCOMPARE(shown.structured, structured);
    }

    // A result nested far beyond any real one neither exhausts the stack nor grows quadratically.
    void deeplyNestedResult() {
        const int depth = 100000;
        const QString result = QString(depth, '[') + QString(depth, ']');
        const auto shown = toolResultMarkdown(result);
        QVERIFY(shown.structured);
        // With two blanks more per level, writing out all 100000 levels would take about ten
        // thousand million blanks. The bound of three characters per level holds because the
        // output stops early.
        QVERIFY(shown.markdown.size() < 3 * depth);
        // The 128 blanks are 64 levels of two; what lies deeper is replaced by the one mark "[…]".
        QVERIFY(shown.markdown.endsWith("- **Item 1:**\n" + QString(128, ' ') + "[…]"));
    }

    void frontMatter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // The closing marker goes together with its line break, but the blank line after it
        // belongs to the body and stays.
        QTest::newRow("stripped") << "---\ntitle: x\n---\n\nBody"
                                  << "\nBody";
        // Without a closing marker nothing is removed, as otherwise a document that merely starts
        // with a rule would lose its text.
        QTest::newRow("never closed") << "---\ntitle: x\nBody"
                                      << "---\ntitle: x\nBody";
        QTest::newRow("not first") << "Body\n---\nx\n---"
                                   << "Body\n---\nx\n---";
        // Blanks, tabs and a carriage return around the dashes do not stop a line from being a
        // marker.
        QTest::newRow("blanks around markers") << " --- \r\nx\n\t---\t"
                                               << "";
        QTest::newRow("only a marker") << "---"
                                       << "---";
        QTest::newRow("empty") << ""
                               << "";
    }
    void frontMatter() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(stripYamlFrontmatter(text), shown);
    }

    // Each case gives the text and what a label shows of it, as the number of characters kept
    // before the mark (-1: the text whole).
    void labelText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");
        const QString line = QStringLiteral("line\n");
        QTest::newRow("short") << QStringLiteral("Server error: <b>x</b>") << -1;
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("the most characters") << QString(kMaxLabelCharacters, 'a') << -1;
        // The input follows the constant but the expected 2000 is written out, as is the 20 for
        // lines further down. Changing either bound in the header therefore means changing these
        // rows.
        QTest::newRow("one more character") << QString(kMaxLabelCharacters + 1, 'a') << 2000;
        QTest::newRow("ten megabytes") << QString(10 * 1024 * 1024, 'a') << 2000;
        QTest::newRow("the most lines") << line.repeated(kMaxLabelLines - 1) + "end" << -1;
        // Twenty lines of five characters are kept less the final break, 5 * 20 - 1 = 99, so that
        // the mark follows the last line directly.
        QTest::newRow("one more line") << line.repeated(kMaxLabelLines) + "end" << 5 * 20 - 1;
        // Twenty empty lines are parted by 19 breaks. The bound on lines takes effect here long
        // before the one on characters.
        QTest::newRow("blank lines") << QString(100000, '\n') << kMaxLabelLines - 1;
        // The pair counts as one break and is dropped whole at the cut: 3 * 20 - 2 = 58. Counting
        // both halves would keep half as many lines.
        QTest::newRow("CRLF is one break")
            << QStringLiteral("a\r\n").repeated(kMaxLabelLines) + "b" << 3 * 20 - 2;
        QTest::newRow("bare CR and separators")
            << QStringLiteral("a\r").repeated(10) + QStringLiteral("b\u2028").repeated(10) + "c"
            << 4 * 10 - 1;
        // 1999 letters, then a pair of surrogates across the cut.
        QTest::newRow("surrogate pair at the cut")
            << QString(kMaxLabelCharacters - 1, 'a') + QStringLiteral("\U0001F600") + "tail"
            << 1999;
        // An e with two combining accents across the cut stays together.
        QTest::newRow("combining marks at the cut")
            << QString(kMaxLabelCharacters - 2, 'a') + QStringLiteral("e\u0301\u0302") + "tail"
            << 1998;
    }
    void labelText() {
        QFETCH(QString, text);
        QFETCH(int, kept);
        // The leading "::" is needed: inside the class the plain name means this slot, which hides
        // the free function.
        const QString shown = ::labelText(text);
        if (kept < 0) {
            QCOMPARE(shown, text);
            return;
        }
        // The mark gives the length of the full text with English digit grouping, such as "2,001",
        // whatever the locale of the machine. It comes on top of the kept characters, so a cut
        // label is longer than the bound.
        const QString mark = QStringLiteral("\u2026 (cut: ") +
                             QLocale(QLocale::English).toString(text.size()) +
                             QStringLiteral(" characters in all)");
        QCOMPARE(shown.size(), kept + mark.size());
        QCOMPARE(shown.left(kept), text.left(kept));
        QCOMPARE(shown.mid(kept), mark);
    }

    void labelTextWithinOtherBounds() {
        const LabelBounds bar{.characters = 10, .lines = 2};
        QCOMPARE(::labelText("one\ntwo", bar), QString("one\ntwo"));
        // Here the line bound decides: 7 characters are kept although 10 are allowed. In the last
        // case there is one line, and the character bound decides.
        QCOMPARE(::labelText("one\ntwo\nthree", bar),
                 QString("one\ntwo\u2026 (cut: 13 characters in all)"));
        QCOMPARE(::labelText("abcdefghijk", bar),
                 QString("abcdefghij\u2026 (cut: 11 characters in all)"));
    }
};

// Provides a main function with a QCoreApplication, so the tests need no display. The include
// after it brings in the meta-object code that a Q_OBJECT class defined in a source file requires.
QTEST_GUILESS_MAIN(TestFormattingUtils)
#include "test_formatting_utils.moc"
