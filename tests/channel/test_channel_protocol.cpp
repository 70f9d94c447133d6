// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "channel/channel_protocol.h"
#include "channel/websocket_service.h"

#include <QTest>

using namespace json_reads;

// Checks how the channel's messages are read and written, without any connection: typed reads of
// JSON members, the decoding of incoming frames, the text of outgoing messages and the channel's
// URL. Most tests are tables, where Qt Test runs a function once for each row that its _data
// partner adds. Incoming frames are decoded both from a QString and from UTF-8, and the two ways
// have to agree. A frame's history can go to a sink entry by entry instead of staying in the
// decoded object, and the tests fix what each side then holds.
class TestChannelProtocol : public QObject {
    Q_OBJECT

private slots:
    // Each read of the member "m": the value read, "none", or "throws".
    void typedReads_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QString>("asInteger");
        QTest::addColumn<QString>("asBool");
        QTest::addColumn<QString>("asTextForm");

        // An absent member and a null one read alike, as nothing; only a value of the wrong type
        // throws.
        QTest::newRow("absent") << R"({})"
                                << "none"
                                << "none"
                                << "none"
                                << "none";
        QTest::newRow("null") << R"({"m":null})"
                              << "none"
                              << "none"
                              << "none"
                              << "none";
        QTest::newRow("string") << R"({"m":"ä b"})"
                                << "ä b"
                                << "throws"
                                << "throws"
                                << "ä b";
        QTest::newRow("integer") << R"({"m":-42})"
                                 << "throws"
                                 << "-42"
                                 << "throws"
                                 << "-42";
        // The largest signed 64-bit number. The parser stores it as unsigned, and the integer read
        // still has to accept it.
        QTest::newRow("large unsigned") << R"({"m":9223372036854775807})"
                                        << "throws"
                                        << "9223372036854775807"
                                        << "throws"
                                        << "9223372036854775807";
        // One more than the row above, so it no longer fits a signed 64-bit integer. The read
        // throws instead of wrapping to a negative number, while the text form still shows the
        // digits.
        QTest::newRow("beyond 64 bits") << R"({"m":9223372036854775808})"
                                        << "throws"
                                        << "throws"
                                        << "throws"
                                        << "9223372036854775808";
        // A fraction is no integer even when its value is whole, and its text form keeps the ".0".
        QTest::newRow("fraction") << R"({"m":3.0})"
                                  << "throws"
                                  << "throws"
                                  << "throws"
                                  << "3.0";
        // The exponent makes this a floating-point number, so 3e2 is no integer either and its
        // text form is 300.0, not the spelling of the frame.
        QTest::newRow("exponent") << R"({"m":3e2})"
                                  << "throws"
                                  << "throws"
                                  << "throws"
                                  << "300.0";
        QTest::newRow("bool") << R"({"m":true})"
                              << "throws"
                              << "throws"
                              << "true"
                              << "true";
        // The text form keeps the members in the order of the frame, "b" before "a".
        QTest::newRow("object") << R"({"m":{"b":1,"a":[2]}})"
                                << "throws"
                                << "throws"
                                << "throws"
                                << R"({"b":1,"a":[2]})";
    }

    void typedReads() {
        QFETCH(QString, json);
        QFETCH(QString, asString);
        QFETCH(QString, asInteger);
        QFETCH(QString, asBool);
        QFETCH(QString, asTextForm);
        const Json object = Json::parse(json.toStdString());
        // Turns any read into one text for the table. Only JsonTypeError counts as "throws";
        // another exception would escape and fail the test.
        const auto outcome = [](auto read) -> QString {
            try {
                const auto value = read();
                return value ? *value : QStringLiteral("none");
            } catch (const JsonTypeError&) {
                return QStringLiteral("throws");
            }
        };
        QCOMPARE(outcome([&] { return readString(object, "m"); }), asString);
        // Integers and booleans are turned into text inside an optional, so that an absent value
        // still comes out as "none" and -42 as "-42".
        QCOMPARE(outcome([&]() -> std::optional<QString> {
                     const auto v = readInteger(object, "m");
                     return v ? std::optional<QString>(QString::number(*v)) : std::nullopt;
                 }),
                 asInteger);
        QCOMPARE(outcome([&]() -> std::optional<QString> {
                     const auto v = readBool(object, "m");
                     return v ? std::optional<QString>(*v ? "true" : "false") : std::nullopt;
                 }),
                 asBool);
        QCOMPARE(outcome([&] { return readTextForm(object, "m"); }), asTextForm);
    }

    void objectAndArrayReads() {
        const Json object = Json::parse(R"({"o":{"a":1},"a":[1],"s":"x","n":null})");
        QVERIFY(readObject(object, "o"));
        // Null counts as missing here too, while an array in place of an object throws.
        QVERIFY(!readObject(object, "n"));
        QVERIFY(!readObject(object, "missing"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, readObject(object, "a"));
        QVERIFY(readArray(object, "a"));
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, readArray(object, "s"));
    }

    void decodeFrame_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("ok");
        QTest::newRow("object") << R"({"type":"ping"})" << true;
        QTest::newRow("not json") << "{type:ping}" << false;
        // Valid JSON, but a frame has to be an object at its top level.
        QTest::newRow("array") << "[1]" << false;
        QTest::newRow("string") << R"("x")" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing garbage") << R"({"a":1} x)" << false;
        // The 1000 brackets are text, so they must not count as nesting.
        QTest::newRow("deep inside a string")
            << QStringLiteral(R"({"a":"%1"})").arg(QString(1000, QLatin1Char('['))) << true;
        // The object is one level and the arrays inside it are kMaxNesting - 1 more, which is
        // exactly the limit and still accepted.
        QTest::newRow("at the nesting limit")
            << QString(channel_protocol::kMaxNesting - 1, QLatin1Char('[')).prepend("{\"a\":") +
                   QString(channel_protocol::kMaxNesting - 1, QLatin1Char(']')) + "}"
            << true;
        // The arrays are never closed, so the frame is invalid in any case. The row passes only if
        // the refusal comes as an exception and not as an exhausted stack.
        QTest::newRow("too deep") << QString(100000, QLatin1Char('[')).prepend("{\"a\":") << false;
    }

    void decodeFrame() {
        QFETCH(QString, frame);
        QFETCH(bool, ok);
        if (ok) {
            QVERIFY(channel_protocol::decodeFrame(frame).is_object());
            QVERIFY(channel_protocol::decodeUtf8Frame(frame.toUtf8()).is_object());
        } else {
            // Broken syntax, a wrong top-level type and too much depth all surface as
            // JsonTypeError, so a caller has one exception to catch.
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, channel_protocol::decodeFrame(frame));
            QVERIFY_THROWS_EXCEPTION(JsonTypeError,
                                     channel_protocol::decodeUtf8Frame(frame.toUtf8()));
        }
    }

    // The frame reader builds what nlohmann's parser builds from the UTF-8 form of the text.
    void framesReadAsTheirUtf8Form_data();
    void framesReadAsTheirUtf8Form() {
        QFETCH(QString, frame);
        // toStdString gives the UTF-8 form, and nlohmann's parser alone decides the expected
        // result, so the rows carry no expectations.
        const Json expected = Json::parse(frame.toStdString());
        // Comparing the dumps also compares the order of members and the kind of number: 2000 and
        // 2000.0 would differ.
        QCOMPARE(channel_protocol::decodeFrame(frame).dump(), expected.dump());
    }

    // What a sink receives of a frame's "history", and what stays in the decoded frame.
    void historyGoesToTheSink_data();
    void historyGoesToTheSink() {
        // Writes down the calls in their order, with "reset" as an entry of its own, so that the
        // test sees when the sink was told to start over.
        struct Recorder : channel_protocol::HistorySink {
            QStringList received;
            void reset() override { received << "reset"; }
            void entry(Json&& element) override {
                received << QString::fromStdString(element.dump());
            }
        };
        QFETCH(QString, frame);
        Recorder recorder;
        const Json decoded = channel_protocol::decodeFrame(frame, &recorder);
        QTEST(recorder.received, "received");
        QTEST(QString::fromStdString(decoded.dump()), "kept");
        // A second recorder, because the first already holds the calls of the QString run that
        // these have to match.
        Recorder fromUtf8;
        const Json decodedFromUtf8 = channel_protocol::decodeUtf8Frame(frame.toUtf8(), &fromUtf8);
        QCOMPARE(fromUtf8.received, recorder.received);
        QCOMPARE(decodedFromUtf8.dump(), decoded.dump());
    }

    void outboundMessages_data() {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        namespace p = channel_protocol;
        // The leading space and the line break are part of the message and must not be trimmed;
        // quotes and the break are escaped.
        QTest::newRow("chat") << p::encode(p::chatMessage(" hi \"you\"\n", 5))
                              << "{\"message\":\" hi \\\"you\\\"\\n\",\"conversation_id\":5}";
        // Without a conversation the member is sent as null and not left out.
        QTest::newRow("chat without conversation") << p::encode(p::chatMessage("x", std::nullopt))
                                                   << R"({"message":"x","conversation_id":null})";
        QTest::newRow("approval")
            << p::encode(p::toolApprovalResponse("call-1", true, 7))
            << R"({"type":"tool_approval_response","tool_call_id":"call-1","approved":true,"conversation_id":7})";
        QTest::newRow("rejection without conversation")
            << p::encode(p::toolApprovalResponse("c", false, std::nullopt))
            << R"({"type":"tool_approval_response","tool_call_id":"c","approved":false,"conversation_id":null})";
        QTest::newRow("cancel") << p::encode(p::cancelConversationRun(std::nullopt))
                                << R"({"type":"cancel_conversation_run","conversation_id":null})";
        QTest::newRow("switch") << p::encode(p::switchConversation(3))
                                << R"({"type":"switch_conversation","conversation_id":3})";
        QTest::newRow("reload") << p::encode(p::reloadConversation(3))
                                << R"({"type":"reload_conversation","conversation_id":3})";
        // The type comes first and the other members follow in the order given, not sorted: "z"
        // before "a".
        QTest::newRow("typed keeps member order")
            << p::encode(p::typedMessage("x", Json::parse(R"({"z":1,"a":2})")))
            << R"({"type":"x","z":1,"a":2})";
    }

    void outboundMessages() {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    void channelUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("logged");
        QTest::newRow("https") << "https://chat.example.org"
                               << "wss://chat.example.org/ws";
        QTest::newRow("https with port") << "https://chat.example.org:8443"
                                         << "wss://chat.example.org:8443/ws";
        QTest::newRow("http") << "http://127.0.0.1:8765"
                              << "ws://127.0.0.1:8765/ws";
        // The brackets around an IPv6 address have to survive, or its colons could not be told
        // from the one before the port.
        QTest::newRow("IPv6 loopback") << "http://[::1]:8765"
                                       << "ws://[::1]:8765/ws";
        QTest::newRow("IPv6 loopback without port") << "http://[::1]"
                                                    << "ws://[::1]/ws";
        QTest::newRow("IPv6 global") << "https://[2001:db8:85a3::8a2e:370:7334]"
                                     << "wss://[2001:db8:85a3::8a2e:370:7334]/ws";
        // The host comes out in lower case, so 2001:DB8::1 is expected as 2001:db8::1.
        QTest::newRow("IPv6 global with port") << "https://[2001:DB8::1]:8443"
                                               << "wss://[2001:db8::1]:8443/ws";
        // A host beyond ASCII is expected in its xn-- form, the one used in name lookups.
        QTest::newRow("international host") << "https://bücher.example"
                                            << "wss://xn--bcher-kva.example/ws";
    }

    void channelUrl() {
        QFETCH(QString, base);
        QFETCH(QString, logged);
        const QString password = QStringLiteral("p&ss#w+rd ä%=?");
        const QUrl url = WebSocketService::channelUrl(QUrl(base), "bob smith", password);
        QCOMPARE(WebSocketService::loggedUrl(QUrl(base)), logged);
        // Without its query the real URL equals the logged one, so the log names the true target
        // and leaves out the credentials.
        QCOMPARE(url.toString(QUrl::RemoveQuery), logged);
        const QString encoded = QString::fromLatin1(url.toEncoded());
        // A space becomes %20 and a plus %2B, since a server may read a bare plus as a space. The
        // letter ä is two bytes in UTF-8 and so becomes %C3%A4.
        QCOMPARE(encoded,
                 logged + "?username=bob%20smith&password=p%26ss%23w%2Brd%20%C3%A4%25%3D%3F");
    }
};

// Defined apart from the class: moc does not read these raw string literals.
void TestChannelProtocol::framesReadAsTheirUtf8Form_data() {
    QTest::addColumn<QString>("frame");
    // The second number is the largest unsigned 64-bit integer, which a reader limited to signed
    // integers or doubles would change.
    QTest::newRow("numbers") << R"({"a":-7,"b":18446744073709551615,"c":1.5,"d":2e3,"e":0})";
    QTest::newRow("nesting and order") << R"({"z":{"y":[1,[2,{}],[]],"x":null},"a":true})";
    QTest::newRow("repeated members") << R"({"a":1,"b":2,"a":[3]})";
    QTest::newRow("escapes") << R"({"t":"\u00e4\ud83d\ude00\n\"\\/"})";
    QTest::newRow("text beyond Latin-1") << QString("{\"t\":\"ä€\U0001F600עברית\"}");
    // Half of a surrogate pair has no UTF-8 form, so the reader has to put in its place what
    // toStdString does.
    QTest::newRow("a lone surrogate") << QString("{\"t\":\"a") + QChar(0xD800) + "b\"}";
    QTest::newRow("a lone low surrogate") << QString("{\"t\":\"") + QChar(0xDC00) + "\"}";
    QTest::newRow("white space") << " \n{ \"a\" :\t[ 1 , 2 ] }\r\n";
}

void TestChannelProtocol::historyGoesToTheSink_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QString>("kept");
    // Each element goes to the sink whole, whatever its type, and the frame keeps an empty array
    // in the same place between its other members.
    QTest::newRow("an array")
        << R"({"type":"load_history","history":[{"text":"a"},3,[{"b":[]}]],"n":1})"
        << QStringList{"reset", R"({"text":"a"})", "3", R"([{"b":[]}])"}
        << R"({"type":"load_history","history":[],"n":1})";
    // Null and other types still reset the sink, but they give it no entries and stay in the frame
    // as they came.
    QTest::newRow("null") << R"({"history":null})" << QStringList{"reset"} << R"({"history":null})";
    QTest::newRow("another type") << R"({"history":{"a":[1]}})" << QStringList{"reset"}
                                  << R"({"history":{"a":[1]}})";
    // The second reset tells the sink to drop the 1 from the first array, so the last "history"
    // wins, as with a repeated member.
    QTest::newRow("repeated") << R"({"history":[1],"history":[2,3]})"
                              << QStringList{"reset", "1", "reset", "2", "3"}
                              << R"({"history":[]})";
    // Only a "history" directly in the frame's object is diverted; deeper ones stay where they are
    // and do not even cause a reset.
    QTest::newRow("not at the top level")
        << R"({"a":{"history":[1]},"b":[{"history":[2]}]})" << QStringList{}
        << R"({"a":{"history":[1]},"b":[{"history":[2]}]})";
    // The inner "history" belongs to the entry and is handed over as part of it, without a second
    // reset.
    QTest::newRow("inside an entry")
        << R"({"history":[{"history":[1]}]})" << QStringList{"reset", R"({"history":[1]})"}
        << R"({"history":[]})";
}

QTEST_GUILESS_MAIN(TestChannelProtocol)
#include "test_channel_protocol.moc"
