// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

// End-to-end tests of tarvo-devservice: the built executable on a free port with a temporary data
// folder, spoken to as the client speaks to it.

#include "channel_hub.h"
#include "guarded_tcp_server.h"
#include "scripted_assistant.h"
#include "service_process.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Json = nlohmann::ordered_json;

// Compares as JSON text, which shows both values when they differ.
#define QCOMPARE_JSON(actual, expected)                                                            \
    QCOMPARE(QString::fromStdString(Json(actual).dump()),                                          \
             QString::fromStdString(Json(expected).dump()))

namespace {

// Upper bound in milliseconds for a single wait on a socket, a process or a frame. The waits end
// as soon as their condition holds, so a larger value costs time in failing runs and leaves
// passing ones as they are. A helper that waits twice, as Channel::waitOpen() does, can take twice
// as long.
constexpr int kTimeoutMs = 10000;

// Json holds its texts as UTF-8 in std::string, so a QString is converted here before it goes into
// a frame, a body or an expected value.
std::string str(const QString& text) {
    return text.toStdString();
}

// The last argument turns exceptions off: input that is not JSON, an empty body included, gives a
// discarded value. toolsSequence() relies on this to tell a plain-text tool result from a JSON one
// with is_discarded().
Json parse(const QByteArray& bytes) {
    return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Name and password as plain text. The two ways in encode them differently: basic() joins them as
// UTF-8 in Base64 for REST, and Channel percent-encodes them for the query of the WebSocket URL.
struct Credentials {
    QString user;
    QString password;
};

// The default of http(). The tests also sign in with this pair at the services that they start
// without a --user option, such as limited_.
const Credentials kDemo{QStringLiteral("demo"), QStringLiteral("demo")};
// Must agree with the "alice:wonder" that initTestCase() passes to the service. The password also
// serves as the wrong one for demo, in the rows that try another user's password.
const Credentials kAlice{QStringLiteral("alice"), QStringLiteral("wonder")};
// The password holds characters with a meaning of their own in a query ('&', '#', '+', '=', '?'),
// a space and a letter outside ASCII, so a step that forgets to encode or decode changes it. It
// has no ':', which separates name and password in the --user option.
const Credentials kBob{QStringLiteral("bob"), QStringLiteral("p&ss#w+rd é=?")};

// Joins the pair with ':' and encodes its UTF-8 bytes. Nothing is checked here, so the tests for
// refused credentials build their wrong pairs with it as well.
QByteArray basic(const Credentials& credentials) {
    return "Basic " +
           (credentials.user + QLatin1Char(':') + credentials.password).toUtf8().toBase64();
}

// What came back from one request. A status of 0 means that there was no answer, through a
// time-out or a failed connection, so a comparison with an expected status fails without a check
// of its own. exchange() fills in the status and the body and leaves the header fields empty.
struct HttpResult {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray challenge;
    QByteArray etag;

    // Parses anew at each call and returns the value itself, so a reference to a member of it must
    // not outlive the full expression. The tests therefore copy what they keep, as in `const
    // qint64 id = http(...).json()["id"]`.
    Json json() const { return parse(body); }
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// One REST request the way the client makes it: QNetworkAccessManager, Basic credentials and a
// JSON content type, with `headers` besides.
HttpResult http(const ServiceProcess& service, const QByteArray& method, const QString& path,
                const std::optional<Json>& body = std::nullopt,
                std::optional<Credentials> credentials = kDemo,
                const QByteArray& rawBody = QByteArray(), const Headers& headers = {}) {
    // Made at the first call, when the application object exists, and not deleted, so no
    // destructor of a static object runs after that object is gone.
    static auto* manager = new QNetworkAccessManager;
    QNetworkRequest request(QUrl(service.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // An empty optional sends the request without an Authorization header, which differs from
    // sending one with empty credentials.
    if (credentials) {
        request.setRawHeader("Authorization", basic(*credentials));
    }
    // Set after the content type and the credentials, so a header of the same name in `headers`
    // replaces the one set above.
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // `body` wins when it is given. `rawBody` is for bytes that a Json value could not produce,
    // such as "not json", an empty body or 100,000 nested arrays.
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : rawBody;
    QNetworkReply* reply = manager->sendCustomRequest(request, method, payload);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // isFinished() comes first because a reply that has already ended emits no further signal, and
    // wait() would then run to its time-out. A reply that does not end in time gives the default
    // result with status 0.
    if (!reply->isFinished() && !finished.wait(kTimeoutMs)) {
        reply->deleteLater();
        return {};
    }
    // The values stand in the order of the fields of HttpResult: status, body, content type,
    // challenge, entity tag. Without an HTTP answer the status attribute is missing, and toInt()
    // turns that into 0.
    HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(), reply->rawHeader("Content-Type"),
                      reply->rawHeader("WWW-Authenticate"), reply->rawHeader("ETag")};
    reply->deleteLater();
    return result;
}

// The same request as another user, for the tests that check that conversations and notes are kept
// apart per user. It goes through http(), so content type and time-out are the same.
HttpResult httpAs(const ServiceProcess& service, const Credentials& who, const QByteArray& method,
                  const QString& path, const std::optional<Json>& body = std::nullopt) {
    return http(service, method, path, body, who);
}

// The head of a signed-in request, with `headers` (each ending in CRLF) before the blank line.
QByteArray requestHead(const QByteArray& method, const QByteArray& target, qint64 bodyLength,
                       const QByteArray& headers = QByteArray()) {
    // The body length is announced as given and not compared with what is sent. The tests use this
    // to announce a gigabyte without sending a byte of it, or 100 bytes and then send 11.
    return method + ' ' + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + basic(kDemo) +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(bodyLength) + "\r\n" + headers + "\r\n";
}

// Sends `request` as it is and reads the answer.
HttpResult exchange(const ServiceProcess& service, const QByteArray& request) {
    // Works with the blocking waits of the socket, so the bytes go out as they are, with no HTTP
    // class between that would correct a bad head, add headers or follow the answer on its own.
    QTcpSocket socket;
    socket.connectToHost(service.host(), service.port());
    if (!socket.waitForConnected(kTimeoutMs)) {
        return {};
    }
    socket.write(request);
    QByteArray response;
    // Reads until the announced body is complete, the service closes the connection or nothing
    // comes for kTimeoutMs. An answer without a length is therefore read until the connection
    // closes.
    while (socket.state() == QAbstractSocket::ConnectedState &&
           socket.waitForReadyRead(kTimeoutMs)) {
        response += socket.readAll();
        if (response.contains("\r\n\r\n")) {
            const qsizetype headerEnd = response.indexOf("\r\n\r\n");
            const qsizetype lengthAt = response.toLower().indexOf("content-length:");
            // The name is sought in lower case, as header names ignore case, and it counts when it
            // stands before the blank line, so that the same words in a body are not taken for the
            // header.
            if (lengthAt >= 0 && lengthAt < headerEnd) {
                const qsizetype lineEnd = response.indexOf("\r\n", lengthAt);
                // "content-length:" has 15 characters, so the number starts at lengthAt + 15 and
                // runs to the end of the line. For "Content-Length: 2" that gives " 2", trimmed to
                // 2, and the answer is complete once 2 bytes follow the 4 of the blank line.
                const int length =
                    response.mid(lengthAt + 15, lineEnd - lengthAt - 15).trimmed().toInt();
                if (response.size() >= headerEnd + 4 + length) {
                    break;
                }
            }
        }
    }
    // The loop also ends when the service has closed the connection, and bytes that came with the
    // closing may still be in the buffer. Without this read, the end of a short refusal could be
    // lost.
    response += socket.readAll();
    // "HTTP/1.1 413 ..." splits at the spaces into the version, the code and the words, so the
    // code is the second part. An empty response gives one empty part, and the status is 0.
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    HttpResult result;
    result.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    result.body = response.mid(response.indexOf("\r\n\r\n") + 4);
    return result;
}

// A request written by hand, for targets that a URL class would normalise.
HttpResult rawHttp(const ServiceProcess& service, const QByteArray& method,
                   const QByteArray& target, const QByteArray& body = QByteArray()) {
    return exchange(service, requestHead(method, target, body.size()) + body);
}

// One channel, recording every frame it receives.
class Channel {
public:
    // Opening goes on in the background: the constructor returns before there is a connection. A
    // test calls waitOpen() before it sends, or waitClosed() when it expects a refusal.
    Channel(const ServiceProcess& service, const Credentials& credentials,
            const QString& path = QStringLiteral("/ws")) {
        // Both handlers are connected before open(), so no frame and no early disconnect can go
        // unrecorded. Frames are parsed as they come, and a text that is not JSON is recorded as a
        // discarded value.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { frames.push_back(parse(text.toUtf8())); });
        // Also reached when the opening is refused, which is how channelRefusesBadCredentials()
        // learns of it. `closed` is not set back, so one Channel object stands for one connection.
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = socket_.closeCode();
        });
        QUrl url(service.baseUrl());
        url.setScheme(QStringLiteral("ws"));
        url.setPath(path);
        // Both parts are percent-encoded before they are joined: the '&' in kBob's password
        // becomes "%26" and the '+' becomes "%2B". Left as they are, the '&' would end the field,
        // and a reader may take the '+' for a space.
        url.setQuery(QStringLiteral("username=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(credentials.user)) +
                         QStringLiteral("&password=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(credentials.password)),
                     QUrl::StrictMode);
        socket_.open(url);
    }

    // Waits for the "load_history" and the status that follow the opening.
    bool waitOpen() {
        // The search starts at the first frame, so the history found is the one of the opening
        // even when other frames came before it, such as the "conversations_updated" of a new
        // user. The status is sought from the history on, as one before it would belong to
        // something else.
        const qsizetype history = waitFor("load_history");
        if (history < 0 || waitFor("conversation_status", static_cast<std::size_t>(history)) < 0) {
            return false;
        }
        // A copy, because `frames` grows while the event loop runs and a reference into it would
        // not survive that.
        openHistory = frames[static_cast<std::size_t>(history)];
        return true;
    }
    // Returns at once when the channel has already closed. The close code can be read after this
    // has returned true.
    bool waitClosed() {
        return QTest::qWaitFor([this] { return closed; }, kTimeoutMs);
    }

    // Sends a Json value as compact text. The callers build it from an ordered type, so the
    // members go out in the order in which the test writes them.
    void send(const Json& frame) { socket_.sendTextMessage(QString::fromStdString(frame.dump())); }
    // For texts that send() could not produce: frames that are not JSON, that nest too deeply or
    // that are written by hand.
    void sendText(const QString& text) { socket_.sendTextMessage(text); }

    // The index of the first frame of `type` at or after `from` that `matches`; -1 on time-out.
    qsizetype waitFor(const std::string& type, std::size_t from = 0,
                      const std::function<bool(const Json&)>& matches = nullptr) {
        // Stays -1 when no frame fits. That happens at the time-out and also as soon as the
        // channel has closed, as nothing more can come then. Callers check for -1 before they use
        // the result as an index.
        qsizetype found = -1;
        // qWaitFor() runs the event loop between the calls of the condition, and that is where the
        // handler of the constructor appends new frames. Its own result is left aside because
        // `found` tells the outcome.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                // Scans again from `from` at each call. The frames already there are looked at
                // before `closed`, so a frame that came just before the connection ended is still
                // found.
                for (std::size_t i = from; i < frames.size(); ++i) {
                    // The default is null, so a frame without a type is unequal to `type` and is
                    // passed over.
                    if (frames[i].value("type", Json()) == type &&
                        (!matches || matches(frames[i]))) {
                        found = static_cast<qsizetype>(i);
                        return true;
                    }
                }
                return closed;
            },
            kTimeoutMs));
        return found;
    }

    // Sends a chat message and gives every frame up to the "conversation_status" false that ends
    // the reply.
    std::vector<Json> converse(qint64 conversationId, const QString& message) {
        // Taken before sending: whatever the message brings about lies at or after this index.
        const std::size_t start = frames.size();
        send({{"message", str(message)}, {"conversation_id", conversationId}});
        return untilIdle(start);
    }

    // Gives the frames from `start` up to and including the first "conversation_status" that says
    // the run is over. The result is empty when none comes before the time-out or the closing. A
    // reply that waits for an approval has not ended, so tests wait for the
    // "tool_approval_request" there instead.
    std::vector<Json> untilIdle(std::size_t start) {
        const qsizetype end = waitFor("conversation_status", start, [](const Json& frame) {
            // A status without the member counts as still processing, so it does not end the
            // stretch.
            return frame.value("is_processing", true) == false;
        });
        if (end < 0) {
            return {};
        }
        // Includes the status itself: with start 3 and end 9 the result holds the 7 frames 3 to 9.
        // The next stretch then begins at start plus the size of this one, which the typed-ahead
        // test uses to take two runs one after the other.
        return {frames.begin() + static_cast<std::ptrdiff_t>(start), frames.begin() + end + 1};
    }

    // Switches to a conversation and waits for its history.
    Json show(qint64 conversationId) {
        // Makes the conversation the one shown on this channel and returns its "load_history"
        // frame as a copy. When none comes the value is null, which then fails in the comparison
        // of the caller.
        const std::size_t start = frames.size();
        send({{"type", "switch_conversation"}, {"conversation_id", conversationId}});
        const qsizetype at = waitFor("load_history", start);
        return at < 0 ? Json() : frames[static_cast<std::size_t>(at)];
    }

    // Frames are appended and not removed, so an index that a test has noted stays right while
    // more arrive. References and iterators do not: they can end with the next turn of the event
    // loop.
    std::vector<Json> frames;
    // Filled by a waitOpen() that succeeded, null until then.
    Json openHistory;
    bool closed = false;
    // Has a meaning once `closed` is true. Before that it holds the code of a normal closing.
    QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;

private:
    // Declared last and so destroyed first: a "disconnected" during its destruction finds the
    // members that the handlers write to still in place.
    QWebSocket socket_;
};

// The frame types in order, with each run of deltas written once with a "+".
QStringList shape(const std::vector<Json>& frames) {
    // Reduces a stretch to what the tests compare: message_start, message_delta, message_delta,
    // message_end becomes message_start, message_delta+, message_end. How a text is cut into
    // deltas is thus no part of the comparison, and the argument deltas of two tool calls in a row
    // count as one run.
    QStringList types;
    for (const Json& frame : frames) {
        QString type = QString::fromStdString(frame.value("type", std::string("?")));
        if (type.endsWith(QLatin1String("_delta"))) {
            type += QLatin1Char('+');
            if (!types.isEmpty() && types.last() == type) {
                continue;
            }
        }
        types << type;
    }
    return types;
}

// Gives copies in their order, which stay usable while Channel::frames grows. The result is empty
// without such a frame, and the callers that index it directly rely on the frame being there.
std::vector<Json> ofType(const std::vector<Json>& frames, const std::string& type) {
    std::vector<Json> result;
    for (const Json& frame : frames) {
        if (frame.value("type", Json()) == type) {
            result.push_back(frame);
        }
    }
    return result;
}

// Joins the deltas in the order they came. Each one is decoded on its own, so a piece that ended
// inside a surrogate pair would not give the same text; streamPiecesJoinAndKeepSurrogatePairs()
// covers that.
QString streamedText(const std::vector<Json>& frames) {
    QString text;
    for (const Json& frame : ofType(frames, "message_delta")) {
        text += QString::fromStdString(frame["delta"].get<std::string>());
    }
    return text;
}

// The shape of a reply that is plain text, to be compared with shape(): any number of deltas from
// one upwards is the single "message_delta+".
const QStringList kStreamed = {QStringLiteral("message_start"), QStringLiteral("message_delta+"),
                               QStringLiteral("message_end")};

// The shape of a whole run around `body`: the echo of the message and the status before it, the
// status after it. runOf(kStreamed) has 2 + 3 + 1 = 6 entries. Shapes hold types alone, so whether
// the first status says that the run is active is not part of it.
QStringList runOf(const QStringList& body) {
    return QStringList{QStringLiteral("user_message_received"),
                       QStringLiteral("conversation_status")} +
           body + QStringList{QStringLiteral("conversation_status")};
}

// The shape of one round of tool use up to the completed request, however many calls it holds, as
// their argument deltas follow one another as one run. The "tool_result" of each call comes after
// it and is added by the tests.
const QStringList kToolBuild = {QStringLiteral("tool_build_start"),
                                QStringLiteral("tool_build_delta+"),
                                QStringLiteral("tool_exec_start"), QStringLiteral("tool_request")};

// A note body of exactly `size` bytes.
QByteArray noteBody(qsizetype size) {
    // The text around the content has 14 bytes: 12 for the start up to the opening quote and 2 for
    // the end. For 4096 bytes the content is thus 4082 letters. `size` must be at least 14.
    return R"({"content":")" + QByteArray(size - 14, 'x') + R"("})";
}

// A request for the conversation list whose head is exactly `size` bytes long.
QByteArray headOfSize(qsizetype size) {
    // Measures a head with an empty X-Pad header and fills up the difference. Both heads announce
    // a body of length 0, so nothing but the padding differs between them. `size` must not be
    // below that of the bare head.
    const qsizetype bare = requestHead("GET", "/conversations", 0, "X-Pad: \r\n").size();
    return requestHead("GET", "/conversations", 0,
                       "X-Pad: " + QByteArray(size - bare, 'p') + "\r\n");
}

// Waits until the service has logged a line that contains `text`.
bool waitForLog(ServiceProcess& service, QByteArray& log, const QByteArray& text) {
    // The output is gathered in `log`, which the caller keeps between calls. A line that came
    // during an earlier wait is still found, and one that arrives in two parts is whole before it
    // is compared.
    return QTest::qWaitFor(
        [&] {
            log += service.takeStandardError();
            return log.contains(text);
        },
        kTimeoutMs);
}

// Starts the service in `process` and gives the base URL that it prints first, or an empty text
// when it ends before.
QString startService(QProcess& process, const QStringList& arguments) {
    // The caller keeps the process object, so it can signal the process, read its error output and
    // look at the exit code, which the tests of refused folders need.
    process.start(QStringLiteral(TARVO_DEVSERVICE_PATH), arguments);
    // Ends with the first whole line or with the end of the process, whichever comes first, so a
    // service that refuses to start does not cost the whole time-out.
    static_cast<void>(QTest::qWaitFor(
        [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
        kTimeoutMs));
    return process.canReadLine() ? QString::fromUtf8(process.readLine()).trimmed() : QString();
}

// The permission bits of a path, or -1 when it does not exist.
int modeOf(const QString& path) {
    // The mask keeps the sticky bit besides the nine permission bits, which the row with mode
    // 01777 needs in order to see that it was left alone.
    struct stat info {};
    return ::stat(qPrintable(path), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// A JSON value of `depth` nested arrays, or objects when `objects` is set.
QByteArray nested(int depth, bool objects) {
    // nested(2, false) is "[[]]", nested(2, true) is {"a":{"a":1}}. Put into an object as a
    // member, the value makes one level more, which is why the rows for a total of 256 levels pass
    // 255.
    const qsizetype n = depth;
    return objects ? QByteArray(R"({"a":)").repeated(n) + "1" + QByteArray("}").repeated(n)
                   : QByteArray("[").repeated(n) + QByteArray("]").repeated(n);
}

// The text of the user's messages in a history, in its order.
QStringList userTexts(const Json& history) {
    // Skips the answers and the tool entries, so a test can check which messages were stored, and
    // in which order, without knowing the replies.
    QStringList texts;
    for (const Json& entry : history) {
        if (entry["isUser"] == true) {
            texts << QString::fromStdString(entry["text"]);
        }
    }
    return texts;
}

// The path _MEMORY_ lies among the notes but answers with a JSON array of the user's memories,
// read here for demo.
QStringList memoryTexts(const ServiceProcess& service) {
    QStringList texts;
    for (const Json& memory : http(service, "GET", QStringLiteral("/notes/_MEMORY_")).json()) {
        texts << QString::fromStdString(memory["text"]);
    }
    return texts;
}

// The time zone that the service has stored for a user, read from its database while it is not
// running.
QString storedTimeZone(const QString& dataDir, const QString& user) {
    // Nothing else in this process uses this connection name, and it is removed at the end, so the
    // function can be called again with another folder.
    const QString connection = QStringLiteral("time-zone-reader");
    QString zone;
    {
        // The database and its query live in a block of their own because Qt wants no copy of a
        // connection in use when removeDatabase() takes it away.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dataDir + QStringLiteral("/devservice.sqlite"));
        // A database that does not open, a user without a row and a user without a zone all give
        // the empty text.
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT time_zone FROM users WHERE name = ?"));
            query.addBindValue(user);
            if (query.exec() && query.next()) {
                zone = query.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return zone;
}

// Sets an environment variable for the processes started while it lives.
class ScopedEnvironment {
public:
    // The name is kept as a pointer and the variable is set at once. A process sees it when it is
    // started afterwards, so the object must exist before the start and can go after it.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name) {
        qputenv(name_, value);
    }
    // Unsets the variable and does not bring back a value that it had before.
    ~ScopedEnvironment() { qunsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Not copied, so the text must outlive the object. The string literal that the caller passes
    // does.
    const char* name_;
};

// A tmpfs of a few megabytes, mounted at `path` while it lives, which `fill` fills to the last
// byte. Mounting needs root with the capability to mount.
class SmallFileSystem {
public:
    explicit SmallFileSystem(QString path)
        : path_(std::move(path)) {
        // A failure, such as missing rights, is kept in mounted_ and not reported here; the test
        // asks isMounted() and skips. For tmpfs the first argument is merely a label. The size is
        // small so that fill() is quick, and the mode makes the root of the file system the
        // owner's alone.
        mounted_ = ::mount("tarvo-test", qPrintable(path_), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=4m,mode=0700") == 0;
    }
    ~SmallFileSystem() {
        // Unmounts just what this object has mounted. MNT_DETACH takes the mount out of the tree
        // at once, even when a process still has files open on it.
        if (mounted_) {
            ::umount2(qPrintable(path_), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted_; }

    // Writes a file until the file system refuses even one more byte.
    bool fill() {
        // A filler from before is cut to nothing first, so a second call starts over. False is
        // returned when the file cannot be made.
        const int fd = ::open(qPrintable(fillerPath()), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray chunk(1 << 16, 'f');
        bool full = false;
        // Chunks of 65536, 4096, 256, 16 and 1 byte, each size written until the file system
        // refuses it. Large chunks alone would leave a gap smaller than a chunk, in which the
        // service could still store something.
        for (qsizetype size = chunk.size(); size >= 1; size /= 16) {
            while (::write(fd, chunk.constData(), static_cast<std::size_t>(size)) == size) {
            }
            // Set again for each size, so the last one decides: a single byte that was refused for
            // want of space. A larger write can also end as a partial one, which says nothing
            // through errno.
            full = errno == ENOSPC;
        }
        ::close(fd);
        return full;
    }
    // Space returns.
    bool empty() { return QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return path_ + QStringLiteral("/filler"); }

    QString path_;
    bool mounted_ = false;
};

// The runs in a stretch of frames: each from the frame after the previous run's
// "conversation_status" false to its own.
std::vector<std::vector<Json>> runsIn(const std::vector<Json>& frames) {
    // Starts with one empty run, and each closing status ends the current run and begins another.
    // The frames x, idle, y give the finished run {x, idle} and an open one {y}.
    std::vector<std::vector<Json>> runs(1);
    for (const Json& frame : frames) {
        runs.back().push_back(frame);
        if (frame["type"] == "conversation_status" && frame["is_processing"] == false) {
            runs.emplace_back();
        }
    }
    // Drops the last run, which is either empty or not yet finished. The size of the result is
    // therefore the number of finished runs, which the test of the waiting messages polls.
    runs.pop_back();
    return runs;
}

} // namespace

// Most tests share service_ and its data folder, and what one of them stores is there for the
// next, so they make a conversation or a folder of notes of their own. Tests that need other
// options, an empty store or a restart start a service with its own temporary folder. Qt Test
// calls the slots in the order of their declaration.
class TestService : public QObject {
    Q_OBJECT

private:
    // Declared before the service that uses it and so destroyed after it: the folder is not
    // removed while the process may still write there.
    QTemporaryDir dataDir_;
    std::unique_ptr<ServiceProcess> service_;
    // A service with small limits on what a peer may send.
    QTemporaryDir limitedDir_;
    // Started without --user, so the tests sign in as demo. Its small limits come back as numbers
    // in the rows and the expected texts of the tests for oversized input.
    std::unique_ptr<ServiceProcess> limited_;
    // Kept across tests because reading the output of the process takes it away: a line read
    // during one wait would otherwise be lost to the next.
    QByteArray limitedLog_;

    // A fresh conversation of demo's, shown on `channel`.
    qint64 freshConversation(Channel& channel) {
        // Creates over REST and then switches the channel to the new conversation, since creating
        // alone shows it nowhere. If the creation fails the id is 0, and the checks of the calling
        // test fail.
        const HttpResult created = http(*service_, "POST", QStringLiteral("/conversations"));
        const qint64 id = created.json().value("id", qint64(0));
        channel.show(id);
        return id;
    }

    // Where a user's notes lie on the disk. For tests that must place links there, or look at
    // files without asking the service.
    QString notesFolder(const QString& dataDir, const QString& user = QStringLiteral("demo")) {
        return dataDir + QStringLiteral("/notes/") + user;
    }

private slots:
    // Both processes end before the test object and its temporary folders go. Resetting an empty
    // pointer does nothing, so this also holds when the start of the first service has failed.
    void cleanupTestCase() {
        service_.reset();
        limited_.reset();
    }

    void initTestCase() {
        QVERIFY(dataDir_.isValid());
        // No delay between the pieces of a reply, so the tests that do not depend on timing run
        // fast. The three users are the pairs at the top; alice and bob are there to show that
        // data is kept apart and that credentials are decoded.
        service_ = std::make_unique<ServiceProcess>(
            dataDir_.path(),
            QStringList{QStringLiteral("--stream-delay-ms"), QStringLiteral("0"),
                        QStringLiteral("--user"), QStringLiteral("demo:demo"),
                        QStringLiteral("--user"), QStringLiteral("alice:wonder"),
                        QStringLiteral("--user"), kBob.user + QLatin1Char(':') + kBob.password});
        QVERIFY(service_->start());
        // 2048 bytes for a head, 4096 for a body and for a message. The tests take values on both
        // sides of these numbers, so a change here needs one there.
        limited_ = std::make_unique<ServiceProcess>(
            limitedDir_.path(),
            QStringList{"--stream-delay-ms", "0", "--max-header-bytes", "2048", "--max-body-bytes",
                        "4096", "--max-message-bytes", "4096"});
        QVERIFY(limited_->start());
    }

    void badOptionsExitWithStatus2_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("listen without port") << QStringList{"--listen", "127.0.0.1"};
        // A host name is refused although it may resolve: the option takes an address.
        QTest::newRow("listen on a name") << QStringList{"--listen", "example.com:80"};
        QTest::newRow("port too large") << QStringList{"--listen", "127.0.0.1:70000"};
        QTest::newRow("user without password") << QStringList{"--user", "carol"};
        // Notes lie in a folder named after the user, so a name with "../" would place them
        // outside the notes folder.
        QTest::newRow("user name leading out") << QStringList{"--user", "../carol:pw"};
        QTest::newRow("user twice") << QStringList{"--user", "a:b", "--user", "a:c"};
        QTest::newRow("negative delay") << QStringList{"--stream-delay-ms", "-1"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    }

    void badOptionsExitWithStatus2() {
        QFETCH(QStringList, arguments);
        QProcess process;
        // The bad arguments come first and a valid data folder after them, so the folder cannot be
        // the reason for the refusal.
        process.start(QStringLiteral(TARVO_DEVSERVICE_PATH),
                      arguments + QStringList{"--data", dataDir_.path() + "/unused"});
        QVERIFY(process.waitForFinished(kTimeoutMs));
        // The error goes to the error output and nothing goes to standard output, where whoever
        // started the service reads the base URL from the first line.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(!process.readAllStandardError().isEmpty());
    }

    // A data folder that exists keeps its mode, so one that others can write is refused rather
    // than closed: a shared /tmp must stay open to all. The sticky row stands for /tmp, which a
    // faulty service would close for the whole machine.
    void dataFoldersThatOthersCanWriteAreRefused_data() {
        // The mode that the folder is made with; -1: the folder is missing.
        QTest::addColumn<int>("mode");
        // False gives the folder to another user before the start, which takes root.
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("accepted");
        // The service makes the folder itself and must close it to others: 0700 is expected
        // afterwards.
        QTest::newRow("missing") << -1 << true << true;
        QTest::newRow("private") << 0700 << true << true;
        // Being readable is accepted; what counts is whether others can write.
        QTest::newRow("readable by others") << 0755 << true << true;
        QTest::newRow("writable by the group") << 0770 << true << false;
        QTest::newRow("writable by all") << 0777 << true << false;
        QTest::newRow("sticky, writable by all") << 01777 << true << false;
        QTest::newRow("another user's") << 0700 << false << false;
    }

    void dataFoldersThatOthersCanWriteAreRefused() {
        QFETCH(int, mode);
        QFETCH(bool, owned);
        QFETCH(bool, accepted);
        QTemporaryDir parent;
        const QString folder = parent.path() + QStringLiteral("/data");
        // The mode is set with chmod() because a mode given at creation passes through the umask,
        // which would take the write bits for others from 0777.
        if (mode >= 0) {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(qPrintable(folder), static_cast<mode_t>(mode)), 0);
        }
        if (!owned) {
            // The service then runs as root too and could write to the folder in spite of its
            // owner, so a refusal shows that the owner itself is looked at.
            if (::geteuid() != 0) {
                QSKIP("giving a folder to another user takes root");
            }
            QCOMPARE(::chown(qPrintable(folder), 65534, 65534), 0);
        }
        // Read before the service starts. For a folder that exists it is the mode it has now, so
        // the last check of the test catches a change in the accepted rows and in the refused ones
        // alike.
        const int expected = QFileInfo::exists(folder) ? modeOf(folder) : 0700;

        QProcess process;
        const QString baseUrl =
            startService(process, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--data"), folder});
        if (accepted) {
            QVERIFY(baseUrl.startsWith(QLatin1String("http://")));
            process.terminate();
            QVERIFY(process.waitForFinished(kTimeoutMs));
        } else {
            // startService() has returned because the process ended, not because of the time-out,
            // and there was no URL to read.
            QCOMPARE(process.state(), QProcess::NotRunning);
            QVERIFY(baseUrl.isEmpty());
            QCOMPARE(process.exitCode(), 2);
            const QByteArray error = process.readAllStandardError();
            QVERIFY2(
                error.contains(owned ? "can be written by other users" : "belongs to another user"),
                error.constData());
        }
        // Holds for both outcomes: a refused folder is left exactly as it was found.
        QCOMPARE(modeOf(folder), expected);
    }

    void restRequiresCredentials_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("credentials");
        // 0: none, 1: wrong password, 2: unknown user, 3: another user's password, 4: not Base64
        QTest::newRow("list") << QByteArray("GET") << "/conversations" << 0;
        QTest::newRow("create") << QByteArray("POST") << "/conversations" << 1;
        QTest::newRow("rename") << QByteArray("PUT") << "/conversations/1/name" << 2;
        QTest::newRow("tree") << QByteArray("GET") << "/notes/" << 3;
        QTest::newRow("note") << QByteArray("GET") << "/notes/welcome.md" << 4;
        QTest::newRow("save") << QByteArray("PUT") << "/notes/welcome.md" << 0;
        QTest::newRow("rename note") << QByteArray("POST") << "/notes/rename" << 1;
        QTest::newRow("time zone") << QByteArray("PUT") << "/user/timezone" << 2;
        // A path that does not exist answers 401 as well, not 404: who asks is settled before what
        // is asked for.
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing/here" << 3;
    }

    void restRequiresCredentials() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, credentials);
        // A manager of its own, which holds no credentials from the requests of other tests.
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(service_->baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Indexed by the number in the row. The entry at 0 is a filler, as that row sends no
        // header; entry 3 is demo with alice's password, and entry 4 is not Base64.
        const QList<QByteArray> headers = {{},
                                           basic({"demo", "wrong"}),
                                           basic({"mallory", "demo"}),
                                           basic({"demo", "wonder"}),
                                           "Basic ***"};
        if (credentials != 0) {
            request.setRawHeader("Authorization", headers[credentials]);
        }
        QNetworkReply* reply = manager.sendCustomRequest(request, method, R"({"name":"x"})");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(kTimeoutMs));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        // The challenge names the scheme, and the body is JSON with a reason, the same for each
        // kind of wrong credentials.
        QVERIFY(reply->rawHeader("WWW-Authenticate").startsWith("Basic "));
        QCOMPARE_JSON(parse(reply->readAll())["detail"], "Not authenticated");
        reply->deleteLater();
    }

    void restConversations() {
        const HttpResult created = http(*service_, "POST", QStringLiteral("/conversations"));
        QCOMPARE(created.status, 201);
        QVERIFY(created.contentType.startsWith("application/json"));
        const Json conversation = created.json();
        QVERIFY(conversation["id"].is_number_integer());
        QVERIFY(conversation["name"].get<std::string>().starts_with("Conversation "));
        QCOMPARE_JSON(conversation["unread"], 0);
        // "YYYY-MM-DD HH:MM:SS.ffffff"
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}$)")
                    .match(QString::fromStdString(conversation["created_at"]))
                    .hasMatch());
        const qint64 id = conversation["id"];

        // The blanks around the name are dropped, the ones inside it and the letters outside ASCII
        // are kept.
        const HttpResult renamed =
            http(*service_, "PUT", QStringLiteral("/conversations/%1/name").arg(id),
                 Json{{"name", "  Pläne für 2025  "}});
        QCOMPARE(renamed.status, 200);
        QCOMPARE_JSON(renamed.json()["name"], "Pläne für 2025");

        const HttpResult list = http(*service_, "GET", QStringLiteral("/conversations"));
        QCOMPARE(list.status, 200);
        const Json conversations = list.json();
        QVERIFY(conversations.is_array());
        QCOMPARE_JSON(conversations[0]["id"], id); // newest first
        QCOMPARE_JSON(conversations[0]["name"], "Pläne für 2025");
        for (const Json& entry : conversations) {
            // Exactly id, name, unread and created_at. A member added to the service's answer
            // fails here.
            QCOMPARE(entry.size(), std::size_t(4));
        }

        // Another user neither sees nor renames it.
        const Json alices =
            httpAs(*service_, kAlice, "GET", QStringLiteral("/conversations")).json();
        for (const Json& entry : alices) {
            QVERIFY(entry["id"] != id);
        }
        // 404 is also what an id that does not exist gets, so the answer does not tell alice
        // whether the conversation exists.
        QCOMPARE(httpAs(*service_, kAlice, "PUT", QStringLiteral("/conversations/%1/name").arg(id),
                        Json{{"name", "mine"}})
                     .status,
                 404);
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/conversations/999999/name"),
                      Json{{"name", "x"}})
                     .status,
                 404);
    }

    void renameConversationRejectsBadBodies_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("name=x");
        QTest::newRow("empty body") << QByteArray();
        QTest::newRow("array") << QByteArray(R"(["x"])");
        QTest::newRow("no name") << QByteArray(R"({"title":"x"})");
        QTest::newRow("name not text") << QByteArray(R"({"name":5})");
        QTest::newRow("empty name") << QByteArray(R"({"name":""})");
        // In the raw string, \t is the JSON escape for a tab. The name has characters, but none is
        // left once the blanks around it are dropped.
        QTest::newRow("blank name") << QByteArray(R"({"name":" \t "})");
    }

    void renameConversationRejectsBadBodies() {
        QFETCH(QByteArray, body);
        const qint64 id = http(*service_, "POST", QStringLiteral("/conversations")).json()["id"];
        // The body goes out as raw bytes, as some of the rows are not JSON at all.
        const HttpResult result =
            http(*service_, "PUT", QStringLiteral("/conversations/%1/name").arg(id), std::nullopt,
                 kDemo, body);
        QCOMPARE(result.status, 422);
        QVERIFY(result.json()["detail"].is_string());
    }

    void deepBodiesAreRefused_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Deep enough that a parser which calls itself for each level could run out of stack. The
        // member "a" means nothing to the requests, so the depth has to be checked over the whole
        // body and not just in the members that are read.
        const QByteArray deep = nested(100000, false);
        QTest::newRow("note, 100,000 arrays") << QByteArray("PUT") << "/notes/deep.md"
                                              << R"({"content":"x","a":)" + deep + "}" << 422;
        QTest::newRow("time zone, 100,000 objects")
            << QByteArray("PUT") << "/user/timezone"
            << R"({"timezone":"UTC","a":)" + nested(100000, true) + "}" << 422;
        QTest::newRow("conversation name, 100,000 arrays")
            << QByteArray("PUT") << "/conversations/%1/name"
            << R"({"name":"x","a":)" + deep + "}" << 422;
        QTest::newRow("note rename, 100,000 arrays")
            << QByteArray("POST") << "/notes/rename"
            << R"({"old_path":"welcome.md","new_name":"x","a":)" + deep + "}" << 422;
        QTest::newRow("the body itself, 100,000 arrays")
            << QByteArray("PUT") << "/user/timezone" << deep << 422;
        // The limit counts the body's own object: 256 levels in all pass, 257 do not.
        QTest::newRow("note, 256 levels")
            << QByteArray("PUT") << "/notes/deep.md"
            << R"({"content":"x","a":)" + nested(255, false) + "}" << 200;
        QTest::newRow("note, 257 levels")
            << QByteArray("PUT") << "/notes/deep.md"
            << R"({"content":"x","a":)" + nested(256, false) + "}" << 422;
    }

    void deepBodiesAreRefused() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The row cannot know an id, so its path carries %1, filled in here with a conversation
        // made for it.
        if (path.contains(QLatin1String("%1"))) {
            path = path.arg(http(*service_, "POST", QStringLiteral("/conversations"))
                                .json()
                                .value("id", qint64(0)));
        }
        const HttpResult result = http(*service_, method, path, std::nullopt, kDemo, body);
        QCOMPARE(result.status, status);
        if (status == 422) {
            QCOMPARE_JSON(result.json()["detail"],
                          "The request body nests arrays and objects deeper than 256 levels");
        }
        // Shows that the process is still there: one that had overflowed its stack would no longer
        // answer.
        QCOMPARE(http(*service_, "GET", QStringLiteral("/conversations")).status, 200);
    }

    void deepFramesAreRefused_data() {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<bool>("refused");
        QTest::newRow("100,000 arrays") << nested(100000, false) << true;
        QTest::newRow("100,000 objects") << nested(100000, true) << true;
        // 256 arrays within the object of the frame make 257 levels. The row after it has 255
        // objects in that object, which is the 256 still allowed.
        QTest::newRow("257 levels") << nested(256, false) << true;
        QTest::newRow("256 levels") << nested(255, true) << false;
    }

    void deepFramesAreRefused() {
        QFETCH(QByteArray, member);
        QFETCH(bool, refused);
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];
        const std::size_t start = channel.frames.size();
        // Apart from the extra member, the frame is a valid switch to the conversation that is
        // already shown, so the row under the limit is answered with its history.
        channel.sendText(
            QString::fromLatin1(R"({"type":"switch_conversation","conversation_id":%1,"x":)")
                .arg(id) +
            QString::fromLatin1(member) + QLatin1Char('}'));
        const qsizetype answer = channel.waitFor(refused ? "error" : "load_history", start);
        QVERIFY(answer >= 0);
        if (refused) {
            QCOMPARE_JSON(channel.frames[static_cast<std::size_t>(answer)]["error"],
                          "Could not read the message: it nests arrays and objects deeper than "
                          "256 levels");
        } else {
            // The frame under the limit must bring no error at all, not merely a history as well.
            QCOMPARE(ofType({channel.frames.begin() + static_cast<std::ptrdiff_t>(start),
                             channel.frames.end()},
                            "error")
                         .size(),
                     std::size_t(0));
        }
        // A refused frame costs that frame alone: the channel stays open and the next request on
        // it is answered.
        QVERIFY(!channel.closed);
        QCOMPARE_JSON(channel.show(id)["conversation_id"], id);
    }

    void oversizedRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("body at the limit")
            << requestHead("PUT", "/notes/at.md", 4096) + noteBody(4096) << 200;
        // One byte more than the row before, in the announced length and in the body alike.
        QTest::newRow("body over the limit")
            << requestHead("PUT", "/notes/over.md", 4097) + noteBody(4097) << 413;
        // No byte of the body is sent. The answer has to come from the announced length, as a
        // service that waited for the body would not answer this.
        QTest::newRow("a gigabyte announced")
            << requestHead("PUT", "/notes/over.md", 1 << 30) << 413;
        QTest::newRow("head at the limit") << headOfSize(2048) << 200;
        QTest::newRow("head over the limit") << headOfSize(2049) << 431;
        // Far more than the 2048 bytes allowed, although the head does end properly, so the size
        // is what is refused.
        QTest::newRow("a 16 MB header")
            << "GET /conversations HTTP/1.1\r\nX-Big: " + QByteArray(16 << 20, 'b') + "\r\n\r\n"
            << 431;
        // A chunked body announces no length, so it cannot be judged beforehand. It is refused
        // with 411, which asks for one, even though this one is a single byte.
        QTest::newRow("chunked body")
            << "PUT /notes/over.md HTTP/1.1\r\nAuthorization: " + basic(kDemo) +
                   "\r\nTransfer-Encoding: chunked\r\n\r\n1\r\n{\r\n0\r\n\r\n"
            << 411;
        // The second line starts with a blank and so continues the header before it.
        QTest::newRow("folded header")
            << requestHead("GET", "/conversations", 0, "X-Folded: a\r\n b\r\n") << 400;
    }

    void oversizedRequestsAreRefused() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const HttpResult result = exchange(*limited_, request);
        QCOMPARE(result.status, status);
        // A success may carry a note or a list, so the look for a "detail" is kept to the
        // refusals.
        QVERIFY(status == 200 || result.json()["detail"].is_string());
        if (status != 200) {
            QVERIFY(
                waitForLog(*limited_, limitedLog_,
                           "refused a request from 127.0.0.1 with " + QByteArray::number(status)));
        }
        // The rows with a refused body save to this name, so finding it would mean that one was
        // stored after all.
        QCOMPARE(http(*limited_, "GET", QStringLiteral("/notes/over.md")).status, 404);
    }

    // The client's HTTP stack is still sending when the answer comes.
    void oversizedBodiesFromTheClientAreAnswered() {
        // The content has 1,048,576 letters, and 14 bytes of JSON stand around it, which gives the
        // 1,048,590 bytes of the expected text.
        const HttpResult result = http(*limited_, "PUT", QStringLiteral("/notes/big.md"),
                                       Json{{"content", std::string(1 << 20, 'x')}});
        QCOMPARE(result.status, 413);
        QCOMPARE_JSON(result.json()["detail"],
                      "The request body of 1048590 bytes is longer than 4096 bytes");
        QCOMPARE(http(*limited_, "GET", QStringLiteral("/notes/big.md")).status, 404);
    }

    void oversizedMessagesCloseTheChannel() {
        Channel channel(*limited_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];
        // The service is shared, so demo's conversation may already hold entries. The test counts
        // from here.
        const std::size_t entries = channel.openHistory["history"].size();
        // The JSON around the text adds 34 bytes when the id has one digit, so the frame of 4034
        // bytes is within the 4096 allowed. The 5000 letters below are over it on their own.
        const QString fits(4000, QLatin1Char('a'));
        QCOMPARE(shape(channel.converse(id, fits)), runOf(kStreamed));

        channel.send({{"message", std::string(5000, 'b')}, {"conversation_id", id}});
        QVERIFY(channel.waitClosed());
        // The code tells the client why the channel was closed. Unlike an unreadable frame, an
        // oversized one ends the connection.
        QCOMPARE(channel.closeCode, QWebSocketProtocol::CloseCodeTooMuchData);
        QVERIFY(waitForLog(*limited_, limitedLog_,
                           "closed a channel of demo: a message was longer than 4096 bytes"));

        Channel again(*limited_, kDemo);
        QVERIFY(again.waitOpen());
        const Json history = again.openHistory["history"];
        // Two more than before: the message that fitted and its reply. The one that was too long
        // was not stored.
        QCOMPARE(history.size(), entries + 2);
        QCOMPARE(QString::fromStdString(history[entries]["text"]), fits);
    }

    void unfinishedRequestsAreClosed_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("half a request line") << QByteArray("GET /conversa");
        QTest::newRow("headers without their end")
            << QByteArray("GET /conversations HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // The head is complete and announces 100 bytes, of which 11 come.
        QTest::newRow("a body short of its length")
            << requestHead("PUT", "/notes/short.md", 100) + R"({"content":)";
        QTest::newRow("an upgrade without its end")
            << QByteArray("GET /ws?username=demo&password=demo HTTP/1.1\r\nUpgrade: websocket\r\n");
    }

    void unfinishedRequestsAreClosed() {
        QFETCH(QByteArray, sent);
        QTemporaryDir data;
        // A short time-out, so that the rows need not wait for the usual one, in a service of its
        // own so that the other tests keep theirs.
        ServiceProcess service(data.path(), {"--request-timeout-ms", "200"});
        QVERIFY(service.start());
        QTcpSocket socket;
        socket.connectToHost(service.host(), service.port());
        QVERIFY(socket.waitForConnected(kTimeoutMs));
        socket.write(sent);
        // The service has to close by itself: the client sends nothing more and does not hang up.
        QVERIFY(socket.waitForDisconnected(kTimeoutMs));
        QByteArray log;
        QVERIFY(waitForLog(service, log, "no whole request within 200 ms"));
    }

    // The time-out is for the request: an open channel outlives it.
    void channelsOutliveTheRequestTimeOut() {
        QTemporaryDir data;
        ServiceProcess service(data.path(), {"--request-timeout-ms", "100"});
        QVERIFY(service.start());
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        // Shows that something does not happen: the idle channel is not closed by the request
        // time-out within this time.
        QTest::qWait(500);
        QVERIFY(!channel.closed);
        const qint64 id = channel.openHistory["conversation_id"];
        QCOMPARE_JSON(channel.show(id)["conversation_id"], id);
    }

    void connectionsBeyondTheCapAreRefused() {
        QTemporaryDir data;
        // Small enough to reach with a handful of sockets.
        ServiceProcess service(data.path(), {"--max-connections", "4"});
        QVERIFY(service.start());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        // These connect and send nothing. A connection takes its place when it is made, not when
        // it brings a request.
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(service.host(), service.port());
            QVERIFY(held.back()->waitForConnected(kTimeoutMs));
        }
        QTcpSocket refused;
        refused.connectToHost(service.host(), service.port());
        QVERIFY(refused.waitForConnected(kTimeoutMs));
        // The refusal comes without a request and the connection is closed after it. What was sent
        // can still be read from the buffer then.
        QVERIFY(refused.waitForDisconnected(kTimeoutMs));
        QVERIFY(refused.readAll().startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        QByteArray log;
        QVERIFY(waitForLog(service, log, "4 connections are open, the most allowed"));

        // The connections held are not starved: one of them is answered, and its place is free
        // for the next.
        held[0]->write(requestHead("GET", "/conversations", 0));
        // The service closes after the answer, and that is what frees the place.
        QVERIFY(held[0]->waitForDisconnected(kTimeoutMs));
        QVERIFY(held[0]->readAll().startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(waitForLog(service, log, "accepting connections again"));
        QCOMPARE(http(service, "GET", QStringLiteral("/conversations")).status, 200);
        // The first is closed, having been answered. The other three are still open: neither the
        // refusal nor the requests since have cost them their place.
        for (const auto& socket : held) {
            QCOMPARE(socket.get() == held[0].get() ? QAbstractSocket::UnconnectedState
                                                   : QAbstractSocket::ConnectedState,
                     socket->state());
        }
    }

    // Without a descriptor for it, Qt retries an accept in a busy loop and the connection
    // waits unanswered; the cap must come first.
    void theCapStaysBelowTheOpenFileLimit() {
        QTemporaryDir data;
        rlimit previous{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &previous), 0);
        rlimit low = previous;
        // Lowers the soft limit and leaves the hard one, so that the old value can be set again
        // below.
        low.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        ServiceProcess service(data.path(), {});
        // The child takes over the limit when it starts, so the limit is put back right after. The
        // result is checked after that, because a failing QVERIFY returns from the test and would
        // leave the low limit in place for the tests that follow.
        const bool started = service.start();
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &previous), 0);
        QVERIFY(started);
        QByteArray log;
        // Half of the 64 descriptors: the rest is left for what the service itself has to open.
        QVERIFY(waitForLog(service, log, "at most 32 connections at once"));

        std::vector<std::unique_ptr<QTcpSocket>> silent;
        // More than the cap of 32 and more than the 64 descriptors too. Each connect succeeds on
        // this side, even for connections that are then refused, because the kernel completes it.
        for (int i = 0; i < 70; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(service.host(), service.port());
            QVERIFY(silent.back()->waitForConnected(kTimeoutMs));
        }
        QTcpSocket refused;
        refused.connectToHost(service.host(), service.port());
        QVERIFY(refused.waitForConnected(kTimeoutMs));
        QVERIFY(refused.waitForDisconnected(kTimeoutMs));
        QVERIFY(refused.readAll().startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        // Closing them frees the places, and the service has to serve again without a restart.
        silent.clear();
        QCOMPARE(http(service, "GET", QStringLiteral("/conversations")).status, 200);
    }

    // While the service is busy, here stopped, a burst of as many connections as it serves waits
    // in the listen queue; with a shorter queue the rest would go unanswered or be reset.
    void aBurstUpToTheCapWaitsInTheListenQueue() {
        // Read from the service's own header, so the test follows a change of the default.
        const int cap = devservice::ConnectionLimits{}.maxConnections;
        // The kernel cuts a listen queue to this length, whatever the service asks for, and the
        // test could then say nothing about the service.
        QFile somaxconn(QStringLiteral("/proc/sys/net/core/somaxconn"));
        if (somaxconn.open(QIODevice::ReadOnly) && somaxconn.readAll().trimmed().toInt() < cap) {
            QSKIP("the system holds listen queues shorter than the cap");
        }
        QTemporaryDir data;
        QProcess process;
        const QUrl baseUrl(
            startService(process, {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--data"), data.path()}));
        QVERIFY(baseUrl.isValid());
        const auto pid = static_cast<pid_t>(process.processId());
        // A stopped process accepts nothing, yet the kernel goes on completing connections as long
        // as the queue has room. The connections counted below are thus the ones that the queue
        // holds.
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        // A failing check returns early. The guard then lets the process run again, so that it
        // does not stay behind stopped.
        auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

        std::vector<std::unique_ptr<QTcpSocket>> burst;
        for (int i = 0; i < cap; ++i) {
            burst.push_back(std::make_unique<QTcpSocket>());
            // Starts the connects without waiting. They complete in the event loop during the wait
            // below.
            burst.back()->connectToHost(baseUrl.host(), static_cast<quint16>(baseUrl.port()));
        }
        const auto count = [&](QAbstractSocket::SocketState state) {
            return std::count_if(burst.begin(), burst.end(),
                                 [state](const auto& socket) { return socket->state() == state; });
        };
        const bool queued = QTest::qWaitFor(
            [&] { return count(QAbstractSocket::ConnectedState) == cap; }, kTimeoutMs);
        QVERIFY2(queued, qPrintable(QStringLiteral("%1 of %2 connections were taken")
                                        .arg(count(QAbstractSocket::ConnectedState))
                                        .arg(cap)));
        // Sent while the service is still stopped, so when it wakes it finds the whole burst with
        // its requests at once.
        for (const auto& socket : burst) {
            socket->write(requestHead("GET", "/conversations", 0));
        }
        // From here the signal is sent by hand, so that its result can be checked.
        resume.dismiss();
        QCOMPARE(::kill(pid, SIGCONT), 0);

        // The service closes after each answer, so all sockets are unconnected once it is done
        // with the burst. This alone does not tell an answer from a reset; the count below does.
        QVERIFY(QTest::qWaitFor([&] { return count(QAbstractSocket::UnconnectedState) == cap; },
                                kTimeoutMs));
        const auto answered = std::count_if(burst.begin(), burst.end(), [](const auto& socket) {
            return socket->readAll().startsWith("HTTP/1.1 200 OK\r\n");
        });
        QCOMPARE(answered, cap);
        process.terminate();
        QVERIFY(process.waitForFinished(kTimeoutMs));
    }

    // Each frame of a reply is a small write of its own; without no-delay, Nagle's algorithm
    // holds the second back until the peer acknowledges the first.
    void connectionsPassOnceTheirHeadHasComeAndSendWithoutDelay() {
        // The server class is used here within the test process, without the executable, because
        // the option of an accepted socket cannot be seen from the other end.
        devservice::GuardedTcpServer server(devservice::ConnectionLimits{});
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(kTimeoutMs));
        client.write("GET /conversations HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        // Shows that something does not happen, so it takes the full 300 ms in a passing run. The
        // blank line that ends the head is still missing.
        QVERIFY(!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 300));
        // The end of the head, and with it the connection is handed on.
        client.write("\r\n");
        QVERIFY(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kTimeoutMs));
        const std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QCOMPARE(accepted->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
        // Nothing of the request was taken on the way.
        QCOMPARE(accepted->readAll(),
                 QByteArray("GET /conversations HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }

    void restNotes() {
        const HttpResult tree = http(*service_, "GET", QStringLiteral("/notes/"));
        QCOMPARE(tree.status, 200);
        const Json root = tree.json();
        QVERIFY(root.is_array());
        // Folders first, each with its children; files with an ISO 8601 modification time.
        QCOMPARE_JSON(root[0]["type"], "folder");
        // Set in the loop when the note turns up among the children of its folder, which shows
        // that the tree goes deeper than one level.
        bool sawLaunchPlan = false;
        for (const Json& entry : root) {
            QVERIFY(entry.contains("name") && entry.contains("path") && entry.contains("type"));
            // Folders carry a time as well, so the check covers each entry at the top of the tree.
            QVERIFY(QDateTime::fromString(QString::fromStdString(entry["last_modified"]),
                                          Qt::ISODateWithMs)
                        .isValid());
            if (entry["path"] == "projects") {
                QVERIFY(entry["children"].is_array());
                for (const Json& child : entry["children"]) {
                    sawLaunchPlan |= child["path"] == "projects/launch-plan.md";
                }
            }
        }
        QVERIFY(sawLaunchPlan);

        const HttpResult note =
            http(*service_, "GET", QStringLiteral("/notes/projects/launch-plan.md"));
        QCOMPARE(note.status, 200);
        QVERIFY(note.body.startsWith("# Launch Plan\n"));
        QVERIFY(note.body.contains("- [ ] "));
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/projects/none.md")).status, 404);
        // A folder is no note: reading it gives 404, while saving to its path gives 409 further
        // down.
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/projects")).status, 404);

        // Creating and saving are the same request; folders on the way are made.
        const QString fresh = QStringLiteral("/notes/ideas/Große Pläne.md");
        // The name has a blank and letters outside ASCII, so the path must survive encoding and
        // decoding, and the folder "ideas" is made on the way.
        QCOMPARE(http(*service_, "PUT", fresh, Json{{"content", "# Große Pläne\n\n"}}).status, 200);
        QCOMPARE(http(*service_, "GET", fresh).body, QByteArray("# Große Pläne\n\n"));
        QCOMPARE(http(*service_, "PUT", fresh, std::nullopt, kDemo, "not json").status, 422);
        QCOMPARE(http(*service_, "PUT", fresh, Json{{"text", "x"}}).status, 422);
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/notes/projects"), Json{{"content", "x"}})
                     .status,
                 409);

        // The client saves a note without the front matter it hid; the stored note keeps it.
        const QString journal = QStringLiteral("/notes/journal/2024-05-02.md");
        // The text sent starts with an empty line and has no front matter. It is stored after the
        // closing "---", which is why the note ends with "---\n\n# Friday\n".
        QCOMPARE(http(*service_, "PUT", journal, Json{{"content", "\n# Friday\n"}}).status, 200);
        const QByteArray saved = http(*service_, "GET", journal).body;
        QVERIFY(saved.startsWith("---\ntitle: A day of testing\n"));
        QVERIFY(saved.endsWith("---\n\n# Friday\n"));

        // Notes are per user.
        QCOMPARE(httpAs(*service_, kAlice, "GET", fresh).status, 404);
    }

    void renameNotes() {
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/notes/drafts/first.md"),
                      Json{{"content", "one"}})
                     .status,
                 200);
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/notes/drafts/second.md"),
                      Json{{"content", "two"}})
                     .status,
                 200);

        // `from` is a path below the user's notes, `to` a bare name: the entry stays in its
        // folder. The rows with "../escape.md" and "a/b.md" below are refused for that reason.
        const auto rename = [this](const char* from, const char* to) {
            return http(*service_, "POST", QStringLiteral("/notes/rename"),
                        Json{{"old_path", from}, {"new_name", to}});
        };
        // The new name lacks an ending, and the note keeps its ".md".
        HttpResult result = rename("drafts/first.md", "renamed");
        QCOMPARE(result.status, 200);
        QCOMPARE_JSON(result.json()["new_path"], "drafts/renamed.md");
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/drafts/renamed.md")).body,
                 QByteArray("one"));

        // The target exists from the rename above. It is not overwritten.
        QCOMPARE(rename("drafts/second.md", "renamed.md").status, 409);
        QCOMPARE(rename("drafts/gone.md", "x.md").status, 404);
        QCOMPARE(rename("drafts/second.md", "../escape.md").status, 422);
        QCOMPARE(rename("drafts/second.md", "a/b.md").status, 422);
        QCOMPARE(rename("drafts/second.md", "  ").status, 422);
        QCOMPARE(
            http(*service_, "POST", QStringLiteral("/notes/rename"), Json{{"old_path", 5}}).status,
            422);

        // A folder gets no ending, and the notes in it move along.
        result = rename("drafts", "archive");
        QCOMPARE(result.status, 200);
        QCOMPARE_JSON(result.json()["new_path"], "archive");
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/archive/second.md")).body,
                 QByteArray("two"));
    }

    // The tag stands for the stored bytes: what a save answers is what the next read gives.
    void notesCarryTheirEntityTag() {
        const HttpResult read = http(*service_, "GET", QStringLiteral("/notes/welcome.md"));
        QCOMPARE(read.status, 200);
        // Quotes around printable characters without a blank or a quote among them, and no "W/" in
        // front: a strong tag, as If-Match needs one.
        static const QRegularExpression quoted(QStringLiteral("^\"[\\x21\\x23-\\x7e]+\"$"));
        QVERIFY2(quoted.match(QString::fromLatin1(read.etag)).hasMatch(), read.etag.constData());
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/welcome.md")).etag, read.etag);

        const auto save = [this](const QString& path, const char* text) {
            return http(*service_, "PUT", QStringLiteral("/notes/") + path,
                        Json{{"content", text}});
        };
        const HttpResult first = save(QStringLiteral("tagged/one.md"), "# Same\n");
        const HttpResult second = save(QStringLiteral("tagged/two.md"), "# Same\n");
        QCOMPARE(first.status, 200);
        QVERIFY(!first.etag.isEmpty());
        // Two notes with the same bytes have the same tag, so it depends neither on the path nor
        // on the time of the save.
        QCOMPARE(second.etag, first.etag);
        const HttpResult changed = save(QStringLiteral("tagged/two.md"), "# Other\n");
        QVERIFY(changed.etag != first.etag);
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/tagged/two.md")).etag, changed.etag);

        // The stored note keeps front matter that the text sent lacks; the tag is the stored one's.
        const HttpResult kept = save(QStringLiteral("journal/2024-05-02.md"), "# Tagged\n");
        const HttpResult bare = save(QStringLiteral("tagged/bare.md"), "# Tagged\n");
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/journal/2024-05-02.md")).etag,
                 kept.etag);
        // The same text was sent to both, but the journal note is stored with its front matter. A
        // tag made from the request's body would be equal here.
        QVERIFY(kept.etag != bare.etag);

        const HttpResult renamed = http(*service_, "POST", QStringLiteral("/notes/rename"),
                                        Json{{"old_path", "tagged/one.md"}, {"new_name", "moved"}});
        QCOMPARE(renamed.status, 200);
        // Renaming leaves the bytes alone, so a client can go on using the tag that it has.
        QCOMPARE(renamed.etag, first.etag);
        const HttpResult folder = http(*service_, "POST", QStringLiteral("/notes/rename"),
                                       Json{{"old_path", "tagged"}, {"new_name", "tags"}});
        QCOMPARE(folder.status, 200);
        // A folder has no bytes of its own and so carries no tag.
        QVERIFY(folder.etag.isEmpty());
    }

    // In a header's value, CURRENT stands for the note's tag as stored before the save.
    void conditionalSaves_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        // Well formed, quotes included, but not the tag of the note, so it is refused for not
        // matching and not for its syntax.
        const QByteArray stale = "\"0123abcd\"";
        const QByteArray ifMatch = "If-Match";
        const QByteArray ifNoneMatch = "If-None-Match";
        QTest::newRow("unconditional create") << false << QByteArray() << QByteArray() << 200;
        QTest::newRow("unconditional save") << true << QByteArray() << QByteArray() << 200;
        QTest::newRow("match, unchanged") << true << ifMatch << QByteArray("CURRENT") << 200;
        QTest::newRow("match, changed") << true << ifMatch << stale << 412;
        QTest::newRow("match, missing") << false << ifMatch << stale << 412;
        // If-Match compares strongly, so a weak tag does not match even when the rest of it is
        // right.
        QTest::newRow("match, weak") << true << ifMatch << QByteArray("W/CURRENT") << 412;
        QTest::newRow("match, in a list") << true << ifMatch << stale + ", CURRENT" << 200;
        QTest::newRow("match any, existing") << true << ifMatch << QByteArray("*") << 200;
        QTest::newRow("match any, missing") << false << ifMatch << QByteArray("*") << 412;
        QTest::newRow("none match any, missing") << false << ifNoneMatch << QByteArray("*") << 200;
        QTest::newRow("none match any, existing") << true << ifNoneMatch << QByteArray("*") << 412;
        // If-None-Match compares weakly: here the "W/" does not count, the tag matches, and the
        // save is refused.
        QTest::newRow("none match, unchanged")
            << true << ifNoneMatch << QByteArray("W/CURRENT") << 412;
        QTest::newRow("none match, changed") << true << ifNoneMatch << stale << 200;
        QTest::newRow("match, unquoted") << true << ifMatch << QByteArray("CURRENT x") << 400;
        QTest::newRow("match, no comma") << true << ifMatch << stale + " CURRENT" << 400;
        // The first tag would match. The whole header is read before it is acted on, so the broken
        // second one still gives 400 and no save.
        QTest::newRow("match, second unclosed")
            << true << ifMatch << QByteArray("CURRENT, \"ab") << 400;
    }

    void conditionalSaves() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        // Each row has a note of its own, named after it: "match, in a list" becomes
        // "match-in-a-list.md". The rows that need a missing note depend on this, as no other row
        // creates it.
        const QString path =
            QStringLiteral("/notes/conditional/%1.md")
                .arg(QString::fromLatin1(QTest::currentDataTag())
                         .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")));
        // Stays empty for a missing note, which is also the tag that a refusal has to carry then.
        QByteArray current;
        if (exists) {
            const HttpResult created = http(*service_, "PUT", path, Json{{"content", "before\n"}});
            QCOMPARE(created.status, 200);
            current = created.etag;
        }
        // The tag comes with its quotes, so "W/CURRENT" becomes a complete weak tag. An empty name
        // stands for a request without a condition.
        const Headers headers =
            header.isEmpty() ? Headers{}
                             : Headers{{header, QByteArray(value).replace("CURRENT", current)}};
        const HttpResult result =
            http(*service_, "PUT", path, Json{{"content", "after\n"}}, kDemo, {}, headers);
        QCOMPARE(result.status, status);

        const HttpResult stored = http(*service_, "GET", path);
        if (status == 200) {
            QCOMPARE(stored.body, QByteArray("after\n"));
            QCOMPARE(result.etag, stored.etag);
            // The text has changed from "before" to "after", so the tag must have changed too.
            QVERIFY(result.etag != current);
            return;
        }
        // A refused save changes nothing: an existing note keeps its text, and a missing one is
        // not made. For the missing one there is no stored text to compare, so the body is
        // compared with itself.
        QCOMPARE(stored.status, exists ? 200 : 404);
        QCOMPARE(stored.body, exists ? QByteArray("before\n") : stored.body);
        if (status == 412) {
            QCOMPARE(result.contentType, QByteArray("text/plain; charset=utf-8"));
            // The condition decides the words: a failed If-Match means a change since the client
            // read the note, a failed If-None-Match that the name is taken.
            QCOMPARE(result.body, header == "If-Match"
                                      ? QByteArray("The note was changed elsewhere.")
                                      : QByteArray("A note with this name already exists."));
            // The refusal carries the tag as it is now, so the client need not ask for it
            // separately.
            QCOMPARE(result.etag, current);
        } else {
            QVERIFY(result.json()["detail"].is_string());
        }
    }

    // As for a save, CURRENT stands for the note's tag.
    void conditionalRenames_data() {
        QTest::addColumn<QString>("oldPath");
        QTest::addColumn<QByteArray>("ifMatch");
        QTest::addColumn<int>("status");
        const QString note = QStringLiteral("old.md");
        const QString folder = QStringLiteral("folder");
        QTest::newRow("note, unchanged") << note << QByteArray("CURRENT") << 200;
        QTest::newRow("note, changed") << note << QByteArray("\"0123abcd\"") << 412;
        QTest::newRow("note, weak") << note << QByteArray("W/CURRENT") << 412;
        QTest::newRow("note, any") << note << QByteArray("*") << 200;
        // A folder has no tag, so a particular one cannot match, whereas "*" asks just that
        // something is there.
        QTest::newRow("folder, a tag") << folder << QByteArray("\"0123abcd\"") << 412;
        QTest::newRow("folder, any") << folder << QByteArray("*") << 200;
        // 404 although "*" fails for a missing note too: for a rename the missing source is
        // reported first. A save in the same situation answers 412.
        QTest::newRow("missing note") << QStringLiteral("gone.md") << QByteArray("*") << 404;
        QTest::newRow("not a tag") << note << QByteArray("CURRENT!") << 400;
    }

    void conditionalRenames() {
        QFETCH(QString, oldPath);
        QFETCH(QByteArray, ifMatch);
        QFETCH(int, status);
        // A folder for each row, so the name "new" is free at the start of each one.
        const QString base =
            QStringLiteral("renaming/%1/")
                .arg(QString::fromLatin1(QTest::currentDataTag())
                         .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-")));
        const HttpResult note =
            http(*service_, "PUT", "/notes/" + base + "old.md", Json{{"content", "kept\n"}});
        QCOMPARE(note.status, 200);
        // Saving a note inside is what makes the folder.
        QCOMPARE(http(*service_, "PUT", "/notes/" + base + "folder/inside.md",
                      Json{{"content", "inside\n"}})
                     .status,
                 200);
        const bool isNote = oldPath.endsWith(QLatin1String(".md"));
        const QByteArray current = isNote ? note.etag : QByteArray();

        // The header is sent in each row, with the note's tag in place of CURRENT. For the folder
        // rows this makes no difference, as they do not use the word.
        const HttpResult result =
            http(*service_, "POST", QStringLiteral("/notes/rename"),
                 Json{{"old_path", str(base + oldPath)}, {"new_name", "new"}}, kDemo, {},
                 {{"If-Match", QByteArray(ifMatch).replace("CURRENT", note.etag)}});
        QCOMPARE(result.status, status);
        const QString newPath = base + (isNote ? QStringLiteral("new.md") : QStringLiteral("new"));
        if (status == 200) {
            QCOMPARE_JSON(result.json()["new_path"], str(newPath));
            // After a rename the note has the tag from before, and a folder has none, which
            // `current` expresses as an empty text.
            QCOMPARE(result.etag, current);
        } else {
            // Looked up on the disk, so that a target left behind by a refused rename is seen even
            // if the service did not list it.
            QVERIFY(!QFileInfo::exists(notesFolder(dataDir_.path()) + QLatin1Char('/') + newPath));
        }
        if (status == 412) {
            QCOMPARE(result.body, QByteArray("The note was changed elsewhere."));
            QCOMPARE(result.etag, current);
        }
    }

    // Mistakes of the client's are 4xx with the reason, and change nothing.
    void clientMistakesAreAnswered4xx_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        const QByteArray note = R"({"content":"x"})";
        const QString longName = QStringLiteral("A name in the path is longer than 255 bytes");
        const QString longPath = QStringLiteral("The path is longer than the file system allows");
        const QString throughNote = QStringLiteral("A note stands where the path needs a folder");
        // 253 letters and ".md" are 256 bytes, one more than a name may have.
        QTest::newRow("a note's name over 255 bytes")
            << QByteArray("PUT") << "/notes/" + QString(253, QLatin1Char('n')) + ".md" << note
            << 422 << longName;
        // Each of the 128 letters takes two bytes in UTF-8: 256 and 3 for the ending make 259.
        // Counted in characters, the name would pass.
        QTest::newRow("a name of 131 letters in 259 bytes")
            << QByteArray("PUT") << "/notes/" + QString(128, QChar(0xe9)) + ".md" << note << 422
            << longName;
        QTest::newRow("a folder's name over 255 bytes")
            << QByteArray("PUT") << "/notes/" + QString(256, QLatin1Char('f')) + "/n.md" << note
            << 422 << longName;
        // 21 folders of 200 letters with a slash each are 4221 bytes. No single name is over 255,
        // so it is the length of the whole path that is refused.
        QTest::newRow("a path over 4096 bytes")
            << QByteArray("PUT")
            << "/notes/" + (QString(200, QLatin1Char('d')) + "/").repeated(21) + "n.md" << note
            << 422 << longPath;
        // welcome.md is a note, and nothing can lie inside it. 409 and not 404, because the
        // request is in order and what is stored stands against it.
        QTest::newRow("a path through a note")
            << QByteArray("PUT") << QStringLiteral("/notes/welcome.md/inside.md") << note << 409
            << throughNote;
        QTest::newRow("a path through a note in a folder")
            << QByteArray("PUT") << QStringLiteral("/notes/projects/launch-plan.md/a/b.md") << note
            << 409 << throughNote;
        // The ending is added to the new name before it is measured: 253 letters become 256 bytes.
        QTest::newRow("a new name over 255 bytes")
            << QByteArray("POST") << QStringLiteral("/notes/rename")
            << QByteArray(R"({"old_path":"welcome.md","new_name":")") + QByteArray(253, 'r') + "\"}"
            << 422 << longName;
    }

    void clientMistakesAreAnswered4xx() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, detail);
        // The tree holds names and modification times, so comparing it before and after catches a
        // folder made on the way to a refused save.
        const QByteArray tree = http(*service_, "GET", QStringLiteral("/notes/")).body;
        const HttpResult result = http(*service_, method, path, std::nullopt, kDemo, body);
        QCOMPARE(result.status, status);
        QCOMPARE_JSON(result.json()["detail"], str(detail));
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/")).body, tree);
    }

    void memoriesAndTimeZone() {
        const HttpResult memories = http(*service_, "GET", QStringLiteral("/notes/_MEMORY_"));
        QCOMPARE(memories.status, 200);
        const Json list = memories.json();
        QVERIFY(list.is_array());
        // The user has memories from the start: the tests that add some come later.
        QVERIFY(list.size() >= 2);
        for (const Json& memory : list) {
            QCOMPARE(memory.size(), std::size_t(3));
            QVERIFY(memory["text"].is_string());
            QVERIFY(memory["id"].get<std::string>().size() == 36);
            QVERIFY(
                QDateTime::fromString(QString::fromStdString(memory["added_at"]), Qt::ISODateWithMs)
                    .isValid());
        }
        // The list of memories is not a note and cannot be saved as one.
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/notes/_MEMORY_"), Json{{"content", "[]"}})
                     .status,
                 422);

        QCOMPARE(
            http(*service_, "PUT", QStringLiteral("/user/timezone"), Json{{"timezone", 5}}).status,
            422);
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/user/timezone"), std::nullopt, kDemo, "{")
                     .status,
                 422);
        // Time stamps follow the reported zone.
        const QTimeZone farEast("Pacific/Kiritimati");
        // Without zone data there is nothing to compare with. The test stops before it changes the
        // zone of the shared service.
        if (!farEast.isValid()) {
            QSKIP("no time zone data");
        }
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/user/timezone"),
                      Json{{"timezone", "Pacific/Kiritimati"}})
                     .status,
                 200);
        const Json conversation = http(*service_, "POST", QStringLiteral("/conversations")).json();
        // The first 19 characters are the date and the time to the second; the fraction is left
        // off.
        const QDateTime stamped = QDateTime::fromString(
            QString::fromStdString(conversation["created_at"]).left(19), "yyyy-MM-dd HH:mm:ss");
        // Both times are taken as bare clock readings in the same zone of the test, so their
        // difference is not distorted by an offset. Two minutes leave room for a slow machine and
        // are far below a difference between zones.
        const QDateTime there = QDateTime::currentDateTime().toTimeZone(farEast);
        QVERIFY(qAbs(stamped.secsTo(QDateTime(there.date(), there.time()))) < 120);
        // Gives demo the zone of the system again, since the later tests use the same service.
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/user/timezone"),
                      Json{{"timezone", str(QString::fromUtf8(QTimeZone::systemTimeZoneId()))}})
                     .status,
                 200);
    }

    void notePathsStayInside_data() {
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("parent") << QByteArray("/notes/../outside.md");
        // Decoding must come before the check, or this would pass as an ordinary name.
        QTest::newRow("encoded parent") << QByteArray("/notes/%2E%2E/outside.md");
        QTest::newRow("parent after a folder") << QByteArray("/notes/projects/../../outside.md");
        // welcome.md exists, so the 404 shows that the dot segment itself is refused.
        QTest::newRow("dot") << QByteArray("/notes/./welcome.md");
        QTest::newRow("absolute") << QByteArray("/notes//etc/passwd");
        // Once decoded, the rest of the path starts with a slash, which would make it absolute.
        QTest::newRow("encoded absolute") << QByteArray("/notes/%2Fetc%2Fpasswd");
        QTest::newRow("link out") << QByteArray("/notes/link-out/secret.md");
        QTest::newRow("link out, new file") << QByteArray("/notes/link-out/planted.md");
        // The target of the link does not exist. A save that followed the link would create it
        // outside the notes.
        QTest::newRow("dangling link") << QByteArray("/notes/dangling.md");
        QTest::newRow("link to a file outside") << QByteArray("/notes/secret-link.md");
    }

    void notePathsStayInside() {
        QFETCH(QByteArray, target);
        const QString outside = dataDir_.path() + QStringLiteral("/outside");
        // Repeated for each row: the folder is there from the second row on, and making a link
        // whose name exists fails without a consequence here.
        QDir().mkpath(outside);
        {
            // In a block of its own, so the file is closed, and its text written, before the
            // service could read it.
            QFile secret(outside + QStringLiteral("/secret.md"));
            QVERIFY(secret.open(QIODevice::WriteOnly));
            secret.write("secret");
        }
        const QString notes = notesFolder(dataDir_.path());
        QFile::link(outside, notes + QStringLiteral("/link-out"));
        QFile::link(outside + QStringLiteral("/created.md"),
                    notes + QStringLiteral("/dangling.md"));
        QFile::link(outside + QStringLiteral("/secret.md"),
                    notes + QStringLiteral("/secret-link.md"));

        // Sent by hand, as a URL class would resolve ".." before the request leaves. Reading,
        // saving and renaming go through the same targets, and 404 is expected from the three of
        // them.
        QCOMPARE(rawHttp(*service_, "GET", target).status, 404);
        const HttpResult written = rawHttp(*service_, "PUT", target, R"({"content":"planted"})");
        QCOMPARE(written.status, 404);
        // Cuts off the 7 characters of "/notes/" and decodes the rest, because a path in a JSON
        // body is not percent-encoded.
        QCOMPARE(rawHttp(*service_, "POST", "/notes/rename",
                         R"({"old_path":")" + QByteArray::fromPercentEncoding(target.mid(7)) +
                             R"(","new_name":"moved.md"})")
                     .status,
                 404);

        QFile secret(outside + QStringLiteral("/secret.md"));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        QCOMPARE(secret.readAll(), QByteArray("secret"));
        // secret.md is the one file: neither planted.md nor the created.md of the dangling link
        // has appeared.
        QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{"secret.md"});
        // demo's notes lie in notes/demo, so this is where "../outside.md" would end up.
        QVERIFY(!QFile::exists(dataDir_.path() + QStringLiteral("/notes/outside.md")));
        QVERIFY(!QFile::exists(dataDir_.path() + QStringLiteral("/outside.md")));

        // Links are left out of the tree.
        const std::string tree =
            http(*service_, "GET", QStringLiteral("/notes/")).body.toStdString();
        QVERIFY(tree.find("link-out") == std::string::npos);
        QVERIFY(tree.find("dangling") == std::string::npos);
    }

    void channelRefusesBadCredentials_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("path");
        QTest::newRow("wrong password") << "demo"
                                        << "wrong"
                                        << "/ws";
        QTest::newRow("another user's password") << "demo"
                                                 << "wonder"
                                                 << "/ws";
        QTest::newRow("unknown user") << "mallory"
                                      << "demo"
                                      << "/ws";
        QTest::newRow("empty") << ""
                               << ""
                               << "/ws";
        // The credentials are right here, so it is the path that is refused, with 404 where the
        // other rows give 401.
        QTest::newRow("other path") << "demo"
                                    << "demo"
                                    << "/socket";
    }

    void channelRefusesBadCredentials() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, path);
        // First as the client sees it: the connection ends without a frame.
        Channel channel(*service_, {user, password}, path);
        QVERIFY(channel.waitClosed());
        QVERIFY(channel.frames.empty());

        // The upgrade itself is refused, before any handshake.
        QTcpSocket socket;
        socket.connectToHost(service_->host(), service_->port());
        QVERIFY(socket.waitForConnected(kTimeoutMs));
        // Then the same by hand, since the status of the refused upgrade is what matters and the
        // WebSocket class does not hand it over.
        socket.write(
            "GET " + path.toUtf8() + "?username=" + QUrl::toPercentEncoding(user) +
            "&password=" + QUrl::toPercentEncoding(password) +
            " HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY(QTest::qWaitFor(
            [&] { return socket.canReadLine() || !socket.waitForReadyRead(100); }, kTimeoutMs));
        const QByteArray statusLine = socket.readLine();
        QVERIFY2(statusLine.startsWith(path == "/ws" ? "HTTP/1.1 401" : "HTTP/1.1 404"),
                 statusLine.constData());
    }

    void channelTakesPercentEncodedCredentials() {
        Channel channel(*service_, kBob);
        QVERIFY(channel.waitOpen());
        // The same password over Basic, where it is encoded as UTF-8 in Base64 instead.
        QCOMPARE(httpAs(*service_, kBob, "GET", QStringLiteral("/conversations")).status, 200);
    }

    void channelSendsHistoryOnOpenSwitchAndReload() {
        // A user without conversations gets "Conversation 1" on the first opening.
        QTemporaryDir data;
        // A service of its own with an empty folder: the first frames depend on the user having no
        // conversation yet.
        ServiceProcess service(data.path(), {"--stream-delay-ms", "0"});
        QVERIFY(service.start());
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        // The channel itself hears of the conversation that its opening created, before it gets
        // the history.
        QCOMPARE(shape(channel.frames),
                 (QStringList{"conversations_updated", "load_history", "conversation_status"}));
        QCOMPARE_JSON(channel.frames[0]["action"], "created");
        QCOMPARE_JSON(channel.frames[0]["conversation"]["name"], "Conversation 1");
        const qint64 first = channel.frames[0]["conversation"]["id"];
        QCOMPARE_JSON(channel.frames[1]["conversation_id"], first);
        QCOMPARE_JSON(channel.frames[1]["history"], Json::array());
        QCOMPARE_JSON(channel.frames[2]["is_processing"], false);

        QCOMPARE(shape(channel.converse(first, QStringLiteral("hello"))), runOf(kStreamed));

        // Created over REST and not shown, so the channel stays on the first one until it
        // switches.
        const qint64 second = http(service, "POST", QStringLiteral("/conversations")).json()["id"];
        Json history = channel.show(second);
        QCOMPARE_JSON(history["conversation_id"], second);
        QCOMPARE_JSON(history["history"], Json::array());

        history = channel.show(first);
        QCOMPARE_JSON(history["history"].size(), std::size_t(2));
        const Json& asked = history["history"][0];
        QCOMPARE_JSON(asked["text"], "hello");
        QCOMPARE_JSON(asked["isUser"], true);
        QCOMPARE_JSON(asked["type"], "user");
        const Json& answered = history["history"][1];
        QCOMPARE_JSON(answered["isUser"], false);
        QCOMPARE_JSON(answered["type"], "text");
        QCOMPARE_JSON(answered["toolInfo"], Json());
        // The reply quotes the message. Later tests look for this quotation to tell which message
        // a reply belongs to.
        QVERIFY(answered["text"].get<std::string>().find("> hello") != std::string::npos);
        for (const Json& entry : history["history"]) {
            // Five members in each entry, the user's and the assistant's alike.
            QCOMPARE(entry.size(), std::size_t(5));
        }

        const std::size_t start = channel.frames.size();
        channel.send({{"type", "reload_conversation"}, {"conversation_id", first}});
        const qsizetype reloaded = channel.waitFor("load_history", start);
        QVERIFY(reloaded >= 0);
        QCOMPARE_JSON(channel.frames[static_cast<std::size_t>(reloaded)]["history"],
                      history["history"]);

        // A reopened channel resumes the conversation used last.
        Channel again(service, kDemo);
        QVERIFY(again.waitOpen());
        // The second conversation is newer, and it was shown in between, but the first was the
        // last one in use.
        QCOMPARE_JSON(again.openHistory["conversation_id"], first);

        // Another user's conversation is not found.
        const qint64 demos = http(*service_, "POST", QStringLiteral("/conversations")).json()["id"];
        Channel alice(*service_, kAlice);
        QVERIFY(alice.waitOpen());
        const std::size_t before = alice.frames.size();
        alice.send({{"type", "switch_conversation"}, {"conversation_id", demos}});
        QVERIFY(alice.waitFor("error", before) >= 0);
    }

    void replyTexts_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("contains");
        // One reply that shows the kinds of formatting. Each line of the message has its own "> ",
        // so the quotation of a text with line breaks is complete.
        QTest::newRow("any text") << "two\nlines"
                                  << QStringList{"> two\n> lines", "# ",         "*",   "**",
                                                 "- [x] ",         "- [ ] ",     "```", "  - ",
                                                 "](https://",     "[[Welcome]]"};
        QTest::newRow("help") << "/help" << QStringList{"/tools",
                                                        "/approve",
                                                        "/note NAME",
                                                        "/remember TEXT",
                                                        "/ratelimit [SECONDS]",
                                                        "/servererror",
                                                        "/messageerror",
                                                        "/credit",
                                                        "/long N",
                                                        "/history N",
                                                        "/drop",
                                                        "/rtl"};
        QTest::newRow("right to left") << "/rtl" << QStringList{"עברית", "العربية", "```"};
        QTest::newRow("unknown command") << "/frobnicate" << QStringList{"/frobnicate", "/help"};
        // "many" is no number. The command is known, so the answer is its usage and not the hint
        // for unknown commands.
        QTest::newRow("usage") << "/long many" << QStringList{"Usage: `/long N`"};
    }

    void replyTexts() {
        QFETCH(QString, message);
        QFETCH(QStringList, contains);
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::vector<Json> frames = channel.converse(id, message);
        QCOMPARE(shape(frames), runOf(kStreamed));
        const QString text = streamedText(frames);
        for (const QString& part : contains) {
            QVERIFY2(text.contains(part), qPrintable(part));
        }
        const Json end = ofType(frames, "message_end")[0];
        // A quarter of the length, rounded up: 10 characters give (10 + 3) / 4 = 3.
        QCOMPARE_JSON(end["token_usage"]["new_tokens"], (text.size() + 3) / 4);
        QVERIFY(end["token_usage"]["cache_read_tokens"].is_number_integer());
        const Json echo = frames[0];
        QCOMPARE_JSON(echo["message"], str(message));
        QCOMPARE_JSON(echo["conversation_id"], id);
        QVERIFY(echo["timestamp"].is_string());
    }

    // A reply reads the history's length as a running total, which a database of an older
    // service gets counted once; it counts characters, an emoji as one.
    void repliesCountTheWholeHistory() {
        QTemporaryDir data;
        const QString old = QStringLiteral("older");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), old);
            // The file name that the service uses, so it finds this database when it starts and
            // does not make one.
            db.setDatabaseName(data.filePath(QStringLiteral("devservice.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // One statement at a time, as the SQLite driver runs a single one per call. The tables
            // have no column for a running total, so the service has to count the stored message
            // itself.
            for (const char* statement :
                 {"CREATE TABLE conversations (id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT "
                  "NOT NULL, name TEXT NOT NULL, created_at TEXT NOT NULL, unread INTEGER NOT "
                  "NULL DEFAULT 0)",
                  "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, conversation_id "
                  "INTEGER NOT NULL REFERENCES conversations(id), is_user INTEGER NOT NULL, type "
                  "TEXT NOT NULL, text TEXT NOT NULL, tool_info TEXT, timestamp TEXT NOT NULL)",
                  "INSERT INTO conversations (owner, name, created_at) VALUES ('demo', 'Old', "
                  "'2024-05-01T10:00:00Z')",
                  "INSERT INTO messages (conversation_id, is_user, type, text, timestamp) VALUES "
                  "(1, 1, 'text', 'ab😀', '2024-05-01T10:00:00Z')"}) {
                QVERIFY2(query.exec(QString::fromUtf8(statement)), statement);
            }
        }
        QSqlDatabase::removeDatabase(old);

        ServiceProcess service(data.path(), {"--stream-delay-ms", "0"});
        QVERIFY(service.start());
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        QCOMPARE_JSON(channel.openHistory["conversation_id"], 1);
        // Sends a message and takes the number from the end of its reply. The total includes the
        // message that asks but not the reply being given: 3 + 7 = 10 characters make 3, and then
        // 10 + 9 + 7 = 26 make 7.
        const auto readTokens = [&](const QString& message) {
            return ofType(channel.converse(1, message),
                          "message_end")[0]["token_usage"]["cache_read_tokens"]
                .get<qint64>();
        };
        // "ab😀" and "/long 9": 3 and 7 characters.
        QCOMPARE(readTokens(QStringLiteral("/long 9")), (3 + 7 + 3) / 4);
        // Then the reply of 9 and "/long 1".
        QCOMPARE(readTokens(QStringLiteral("/long 1")), (3 + 7 + 9 + 7 + 3) / 4);
    }

    void longReplyHasTheLengthAsked() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        QCOMPARE(streamedText(channel.converse(id, QStringLiteral("/long 5000"))).size(), 5000);
    }

    void toolsSequence() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::vector<Json> frames = channel.converse(id, QStringLiteral("/tools"));
        // Two rounds of tools: the first has two calls and thus two results, the second has one.
        // The text comes after both.
        QCOMPARE(shape(frames), runOf(kToolBuild + QStringList{"tool_result", "tool_result"} +
                                      kToolBuild + QStringList{"tool_result"} + kStreamed));
        for (const Json& frame : frames) {
            QCOMPARE_JSON(frame["conversation_id"], id);
        }

        const std::vector<Json> builds = ofType(frames, "tool_build_start");
        const std::vector<Json> requests = ofType(frames, "tool_request");
        const std::vector<Json> results = ofType(frames, "tool_result");
        QCOMPARE_JSON(builds[0]["tools"].size(), std::size_t(2));
        // The builds and the requests come in the same order, so they are paired by index, and the
        // id of the request is made from that of its build.
        for (std::size_t b = 0; b < builds.size(); ++b) {
            const std::string buildId = builds[b]["message_id"];
            QCOMPARE_JSON(requests[b]["message_id"], "ui_tool_req_" + buildId);
            const Json& started = builds[b]["tools"];
            const Json& completed = requests[b]["toolInfo"]["tools"];
            QCOMPARE(completed.size(), started.size());
            for (std::size_t t = 0; t < started.size(); ++t) {
                // A call starts without arguments. They come through the deltas alone.
                QCOMPARE_JSON(started[t]["arguments"], "");
                QCOMPARE_JSON(completed[t]["id"], started[t]["id"]);
                QCOMPARE_JSON(completed[t]["tool"], started[t]["tool"]);
                // The deltas of each call join to the arguments that the completion parses.
                std::string arguments;
                // The deltas of both calls of a build follow one another in one stream, so they
                // are picked by the message and by the call.
                for (const Json& delta : ofType(frames, "tool_build_delta")) {
                    if (delta["message_id"] == buildId && delta["tool_id"] == started[t]["id"]) {
                        arguments += delta["arguments_delta"].get<std::string>();
                    }
                }
                QCOMPARE_JSON(Json::parse(arguments), completed[t]["input"]);
                QVERIFY(completed[t]["input"].is_object());
            }
        }

        QCOMPARE_JSON(results[0]["tool_call_id"], builds[0]["tools"][0]["id"]);
        // The three results cover what a client has to tell apart: a JSON object as text, plain
        // text and, last, an error.
        QVERIFY(parse(QByteArray::fromStdString(results[0]["result"])).is_object());
        QCOMPARE_JSON(results[0]["is_error"], false);
        QCOMPARE_JSON(results[1]["tool_call_id"], builds[0]["tools"][1]["id"]);
        QVERIFY(parse(QByteArray::fromStdString(results[1]["result"])).is_discarded());
        QCOMPARE_JSON(results[1]["is_error"], false);
        QCOMPARE_JSON(results[2]["tool_call_id"], builds[1]["tools"][0]["id"]);
        QCOMPARE_JSON(results[2]["is_error"], true);

        // The history keeps the tool entries, a JSON result indented as the client shows it.
        const Json history = channel.show(id)["history"];
        QStringList kinds;
        for (const Json& entry : history) {
            kinds << QString::fromStdString(entry["type"]);
        }
        QCOMPARE(kinds, (QStringList{"user", "tool_request", "tool_result", "tool_result",
                                     "tool_request", "tool_result", "text"}));
        QCOMPARE_JSON(history[1]["toolInfo"], requests[0]["toolInfo"]);
        // Json keeps the order of members, so parsing and indenting gives the same text as the
        // service stores.
        QCOMPARE_JSON(history[2]["text"],
                      parse(QByteArray::fromStdString(results[0]["result"])).dump(2));
        QCOMPARE_JSON(history[5]["toolInfo"], (Json{{"tool", "read_file"}, {"is_error", true}}));
    }

    void approveSequence_data() {
        QTest::addColumn<bool>("approved");
        QTest::newRow("approved") << true;
        QTest::newRow("rejected") << false;
    }

    void approveSequence() {
        QFETCH(bool, approved);
        Channel channel(*service_, kDemo);
        // A second channel of the same user on the same conversation, to see what is passed on to
        // it.
        Channel watcher(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        QVERIFY(watcher.waitOpen());
        const qint64 id = freshConversation(channel);
        watcher.show(id);

        const std::size_t start = channel.frames.size();
        channel.send({{"message", "/approve"}, {"conversation_id", id}});
        const qsizetype asked = channel.waitFor("tool_approval_request", start);
        QVERIFY(asked >= 0);
        // A copy, because its id is used after more frames have come.
        const Json request = channel.frames[static_cast<std::size_t>(asked)];
        QCOMPARE_JSON(request["tool_name"], "send_email");
        QVERIFY(request["arguments"].is_object());
        QVERIFY(request["timestamp"].is_string());
        const std::vector<Json> waiting(channel.frames.begin() + static_cast<std::ptrdiff_t>(start),
                                        channel.frames.end());
        // The run stops at the request without a closing status: it is waiting and has not ended.
        QCOMPARE(shape(waiting), (QStringList{"user_message_received", "conversation_status"} +
                                  kToolBuild + QStringList{"tool_approval_request"}));

        const std::size_t watched = watcher.frames.size();
        channel.send({{"type", "tool_approval_response"},
                      {"tool_call_id", request["tool_call_id"]},
                      {"approved", approved},
                      {"conversation_id", id}});
        // No event has been handled since the decision was sent, so the current number of frames
        // is still the start of what it brings about.
        const std::vector<Json> rest = channel.untilIdle(channel.frames.size());
        QCOMPARE(shape(rest),
                 QStringList{"tool_result"} + kStreamed + QStringList{"conversation_status"});
        QCOMPARE_JSON(rest[0]["tool_call_id"], request["tool_call_id"]);
        // A rejection reaches the assistant as a failed tool result, and the reply goes on from
        // there.
        QCOMPARE_JSON(rest[0]["is_error"], !approved);
        QVERIFY(streamedText(rest).contains(approved ? "on its way" : "did not send"));

        // The other channel on the conversation hears the decision.
        const qsizetype echoed = watcher.waitFor("tool_approval_response", watched);
        QVERIFY(echoed >= 0);
        QCOMPARE_JSON(watcher.frames[static_cast<std::size_t>(echoed)]["approved"], approved);

        // A decision for a call that waits for none is an error.
        const std::size_t again = channel.frames.size();
        channel.send({{"type", "tool_approval_response"},
                      {"tool_call_id", request["tool_call_id"]},
                      {"approved", true},
                      {"conversation_id", id}});
        QVERIFY(channel.waitFor("error", again) >= 0);
    }

    void noteAndRememberCommands() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);

        std::size_t start = channel.frames.size();
        channel.send({{"message", "/note Weekly Review"}, {"conversation_id", id}});
        const qsizetype asked = channel.waitFor("tool_approval_request", start);
        QVERIFY(asked >= 0);
        const Json request = channel.frames[static_cast<std::size_t>(asked)];
        QCOMPARE_JSON(request["tool_name"], "write_note");
        QCOMPARE_JSON(request["arguments"]["path"], "Weekly Review.md");
        // Nothing is written before the decision.
        QCOMPARE(http(*service_, "GET", QStringLiteral("/notes/Weekly Review.md")).status, 404);
        channel.send({{"type", "tool_approval_response"},
                      {"tool_call_id", request["tool_call_id"]},
                      {"approved", true},
                      {"conversation_id", id}});
        // `start` lies before the command, so the stretch covers the request, the approval and the
        // rest of the run.
        QCOMPARE_JSON(ofType(channel.untilIdle(start), "tool_result")[0]["is_error"], false);
        const HttpResult note = http(*service_, "GET", QStringLiteral("/notes/Weekly Review.md"));
        QCOMPARE(note.status, 200);
        QVERIFY(note.body.startsWith("# Weekly Review\n"));
        QVERIFY(note.body.contains("\n- [ ] ") && note.body.contains("\n- [x] "));

        // Refused in the reply itself, without asking for an approval: converse() returns because
        // the run has ended.
        QVERIFY(streamedText(channel.converse(id, QStringLiteral("/note ../../escape")))
                    .contains("cannot write"));

        const std::vector<Json> remembered =
            channel.converse(id, QStringLiteral("/remember Tea, not coffee"));
        // Unlike /note, this runs without an approval.
        QCOMPARE(shape(remembered), runOf(kToolBuild + QStringList{"tool_result"} + kStreamed));
        const Json memories = http(*service_, "GET", QStringLiteral("/notes/_MEMORY_")).json();
        QCOMPARE_JSON(memories.back()["text"], "Tea, not coffee");
        const Json saved =
            parse(QByteArray::fromStdString(ofType(remembered, "tool_result")[0]["result"]));
        QCOMPARE_JSON(saved["id"], memories.back()["id"]);
    }

    void errorCommands_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("body");
        QTest::newRow("rate limit")
            << "/ratelimit 0" << QStringList{"rate_limit_retry"} + kStreamed;
        // Nothing follows the retry frame but the closing status, while the rate limit above is
        // followed by a reply.
        QTest::newRow("server error") << "/servererror" << QStringList{"server_error_retry"};
        QTest::newRow("message error")
            << "/messageerror" << QStringList{"message_start", "message_delta+", "message_error"};
        QTest::newRow("credit") << "/credit" << QStringList{"credit_balance_error"};
    }

    void errorCommands() {
        QFETCH(QString, message);
        QFETCH(QStringList, body);
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::vector<Json> frames = channel.converse(id, message);
        QCOMPARE(shape(frames), runOf(body));
        // The comparison above has already returned if the frames were others, and each of the
        // expected bodies has one type with such an ending, so the search does find a frame.
        const Json report = *std::find_if(frames.begin(), frames.end(), [](const Json& frame) {
            const std::string type = frame["type"];
            return type.ends_with("_retry") || type.ends_with("_error");
        });
        QVERIFY(report["error_message"].is_string());
        if (report["type"] == "rate_limit_retry") {
            QCOMPARE_JSON(report["retry_delay_seconds"], 0);
            QVERIFY(report["attempt"].is_number_integer());
            QVERIFY(report["max_attempts"].is_number_integer());
        }
        // These two end the reply for good and are kept in the history as an entry of type
        // "error", so a client that loads it later shows the same text.
        if (report["type"] == "message_error" || report["type"] == "credit_balance_error") {
            QVERIFY(report["timestamp"].is_string());
            const Json history = channel.show(id)["history"];
            QCOMPARE_JSON(history.back()["type"], "error");
            QCOMPARE_JSON(history.back()["text"], report["error_message"]);
        }
    }

    void rateLimitRetrySucceedsOnceTheDelayHasPassed() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        QElapsedTimer clock;
        clock.start();
        const std::vector<Json> frames = channel.converse(id, QStringLiteral("/ratelimit 1"));
        QCOMPARE(shape(frames), runOf(QStringList{"rate_limit_retry"} + kStreamed));
        // Index 2 is the first frame of the body, after the echo and the status.
        QCOMPARE_JSON(frames[2]["retry_delay_seconds"], 1);
        // A lower bound alone: the test shows that the service waited, and a slow machine can make
        // it longer.
        QVERIFY(clock.elapsed() >= 1000);
    }

    void historyCommandSendsTheHistoryAgain() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::vector<Json> frames = channel.converse(id, QStringLiteral("/history 7"));
        // The history comes in the middle of the run, with a status of its own behind it, and the
        // run's closing status follows.
        QCOMPARE(shape(frames), runOf({"load_history", "conversation_status"}));
        const Json& history = frames[2]["history"];
        // The command itself and the 7 entries that it makes.
        QCOMPARE(history.size(), std::size_t(8));
        QCOMPARE_JSON(history[0]["text"], "/history 7");
        QCOMPARE_JSON(history[1]["isUser"], true);
        QCOMPARE_JSON(history[2]["type"], "text");
        QCOMPARE_JSON(history[7]["text"], "History entry 7 of 7");
        // Says true because the run that sends the history has not ended yet.
        QCOMPARE_JSON(frames[3]["is_processing"], true);
    }

    void cancelEndsTheReplyEarly() {
        QTemporaryDir data;
        // The delay keeps the long reply going, so the cancel arrives while it runs.
        ServiceProcess slow(data.path(), {"--stream-delay-ms", "20"});
        QVERIFY(slow.start());
        Channel channel(slow, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];

        const std::size_t start = channel.frames.size();
        channel.send({{"message", "/long 100000"}, {"conversation_id", id}});
        // At least one piece has come, so there is a partial text to keep.
        QVERIFY(channel.waitFor("message_delta", start) >= 0);
        channel.send({{"type", "cancel_conversation_run"}, {"conversation_id", id}});
        const std::vector<Json> frames = channel.untilIdle(start);
        // A stopped reply ends with "message_end" like a complete one, and the client needs no
        // special case for it.
        QCOMPARE(shape(frames), runOf(kStreamed));
        const QString partial = streamedText(frames);
        QVERIFY(partial.size() < 100000);

        // What was streamed is kept; the next message is answered normally.
        const Json history = channel.show(id)["history"];
        QCOMPARE(history.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(history[1]["text"]), partial);

        // Stopping when nothing runs still reports the idle state.
        const std::size_t idle = channel.frames.size();
        // Null instead of an id. The idle status lets a client whose button is out of step correct
        // itself.
        channel.send({{"type", "cancel_conversation_run"}, {"conversation_id", nullptr}});
        const qsizetype status = channel.waitFor("conversation_status", idle);
        QVERIFY(status >= 0);
        QCOMPARE_JSON(channel.frames[static_cast<std::size_t>(status)]["is_processing"], false);
    }

    // However the running reply ends, a message sent while it runs is stored and confirmed at
    // once and answered after it.
    void typedAheadMessageIsAnsweredAfterTheRunningReply_data() {
        QTest::addColumn<QString>("first");
        // What the test does while the first reply runs: nothing, stop it, or approve its call.
        QTest::addColumn<QString>("then");
        QTest::newRow("reply ends") << "hello"
                                    << "";
        QTest::newRow("stopped") << "/long 100000"
                                 << "stop";
        QTest::newRow("reply fails") << "/messageerror"
                                     << "";
        QTest::newRow("waits for approval") << "/approve"
                                            << "approve";
        QTest::newRow("channel drops") << "/drop"
                                       << "";
    }

    void typedAheadMessageIsAnsweredAfterTheRunningReply() {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QTemporaryDir data;
        ServiceProcess service(data.path(), {"--stream-delay-ms", "5"});
        QVERIFY(service.start());
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];

        const std::size_t start = channel.frames.size();
        // Both messages go out back to back, so the second arrives while the first is being
        // answered.
        channel.send({{"message", str(first)}, {"conversation_id", id}});
        channel.send({{"message", "typed ahead"}, {"conversation_id", id}});
        const qsizetype echo =
            channel.waitFor("user_message_received", start,
                            [](const Json& frame) { return frame["message"] == "typed ahead"; });
        QVERIFY(echo >= 0);
        if (then == QLatin1String("stop")) {
            QVERIFY(channel.waitFor("message_delta", start) >= 0);
            channel.send({{"type", "cancel_conversation_run"}, {"conversation_id", id}});
        } else if (then == QLatin1String("approve")) {
            const qsizetype asked = channel.waitFor("tool_approval_request", start);
            QVERIFY(asked >= 0);
            channel.send(
                {{"type", "tool_approval_response"},
                 {"tool_call_id", channel.frames[static_cast<std::size_t>(asked)]["tool_call_id"]},
                 {"approved", true},
                 {"conversation_id", id}});
        }

        Json history;
        // The service closes this channel, so the rest is watched from another one. Nobody views
        // the conversation when the reply to the second message starts.
        if (first == QLatin1String("/drop")) {
            QVERIFY(channel.waitClosed());
            Channel again(service, kDemo);
            QVERIFY(again.waitOpen());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Asks for the history again at each turn. If no history comes, the value is
                    // null and counts as empty, and the wait goes on.
                    history = again.show(id)["history"];
                    return !history.empty() && QString::fromStdString(history.back()["text"])
                                                   .contains(QLatin1String("> typed ahead"));
                },
                kTimeoutMs));
        } else {
            const std::vector<Json> running = channel.untilIdle(start);
            QVERIFY(!running.empty());
            // Confirmed while the first reply ran, which says nothing of it.
            QVERIFY(static_cast<std::size_t>(echo) < start + running.size());
            QVERIFY(!streamedText(running).contains(QLatin1String("typed ahead")));
            const std::vector<Json> next = channel.untilIdle(start + running.size());
            // There is no echo in front: the message was confirmed during the first run, and this
            // run begins with its status.
            QCOMPARE(shape(next), QStringList{"conversation_status"} + kStreamed +
                                      QStringList{"conversation_status"});
            QVERIFY(streamedText(next).contains(QLatin1String("> typed ahead")));
            history = channel.show(id)["history"];
        }
        QCOMPARE(userTexts(history), (QStringList{first, "typed ahead"}));
        QCOMPARE_JSON(history.back()["type"], "text");
        QVERIFY(QString::fromStdString(history.back()["text"]).contains("> typed ahead"));
    }

    // A reply that waits for an approval holds the messages behind it, up to a bound; once it
    // ends, they are answered one after the other in the order they came.
    void waitingMessagesAreBoundedAndAnsweredInOrder() {
        // Taken from the service's header, so the test follows a change of the bound.
        constexpr std::size_t kCap = devservice::ChannelHub::kMaxWaitingMessages;
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::size_t start = channel.frames.size();
        channel.send({{"message", "/approve"}, {"conversation_id", id}});
        const qsizetype asked = channel.waitFor("tool_approval_request", start);
        QVERIFY(asked >= 0);
        QStringList waiting;
        // One more than may wait. The last is the one to be refused.
        for (std::size_t k = 1; k <= kCap + 1; ++k) {
            waiting << QStringLiteral("waiting %1").arg(k);
            channel.send({{"message", str(waiting.back())}, {"conversation_id", id}});
        }
        const qsizetype refused = channel.waitFor("error", static_cast<std::size_t>(asked));
        QVERIFY(refused >= 0);
        QVERIFY(QString::fromStdString(channel.frames[static_cast<std::size_t>(refused)]["error"])
                    .contains(QStringLiteral("%1 messages already wait").arg(kCap)));
        // The messages are handled in the order sent, so the confirmations of the accepted ones
        // have come by the time of the error.
        const std::vector<Json> held(channel.frames.begin() + asked, channel.frames.end());
        QStringList confirmed;
        for (const Json& frame : ofType(held, "user_message_received")) {
            confirmed << QString::fromStdString(frame["message"]);
        }
        const QStringList accepted = waiting.mid(0, static_cast<qsizetype>(kCap));
        QCOMPARE(confirmed, accepted);
        // No reply to a waiting message has begun while the first one still waits for its
        // approval.
        QVERIFY(ofType(held, "message_start").empty());

        channel.send(
            {{"type", "tool_approval_response"},
             {"tool_call_id", channel.frames[static_cast<std::size_t>(asked)]["tool_call_id"]},
             {"approved", true},
             {"conversation_id", id}});
        // The run of /approve and one for each message accepted.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return runsIn({channel.frames.begin() + static_cast<std::ptrdiff_t>(start),
                               channel.frames.end()})
                           .size() == kCap + 1;
            },
            kTimeoutMs));
        const auto runs = runsIn(
            {channel.frames.begin() + static_cast<std::ptrdiff_t>(start), channel.frames.end()});
        // Run 0 is that of /approve, so run k answers the accepted message at k - 1.
        for (std::size_t k = 1; k <= kCap; ++k) {
            QCOMPARE(shape(runs[k]), QStringList{"conversation_status"} + kStreamed +
                                         QStringList{"conversation_status"});
            QVERIFY2(streamedText(runs[k]).contains("> " + accepted[static_cast<qsizetype>(k - 1)]),
                     qPrintable(accepted[static_cast<qsizetype>(k - 1)]));
        }
        // The refused message is not in the history either.
        QCOMPARE(userTexts(channel.show(id)["history"]), QStringList{"/approve"} + accepted);
    }

    void unreadableFramesAreAnswered_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("not JSON") << "hello";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("unknown type") << R"({"type":"dance"})";
        QTest::newRow("type not text") << R"({"type":5})";
        QTest::newRow("message not text") << R"({"message":5,"conversation_id":1})";
        QTest::newRow("id as text") << R"({"message":"hi","conversation_id":"1"})";
        QTest::newRow("id as fraction")
            << R"({"type":"switch_conversation","conversation_id":1.5})";
        QTest::newRow("approval without decision")
            << R"({"type":"tool_approval_response","tool_call_id":"x"})";
        // %1 becomes the id of the open conversation, so the blank text is the one thing wrong
        // with the frame.
        QTest::newRow("empty message") << R"({"message":"   ","conversation_id":%1})";
        QTest::newRow("foreign conversation") << R"({"message":"hi","conversation_id":999999})";
    }

    void unreadableFramesAreAnswered() {
        QFETCH(QString, frame);
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];
        const std::size_t start = channel.frames.size();
        channel.sendText(frame.contains(QLatin1String("%1")) ? frame.arg(id) : frame);
        const qsizetype error = channel.waitFor("error", start);
        QVERIFY(error >= 0);
        QVERIFY(channel.frames[static_cast<std::size_t>(error)]["error"].is_string());
        // The answer is an error and not a closed channel: the same connection still switches
        // afterwards.
        QVERIFY(!channel.closed);
        QCOMPARE_JSON(channel.show(id)["conversation_id"], id);
    }

    void otherChannelsHearOfChanges() {
        Channel viewer(*service_, kDemo);
        Channel other(*service_, kDemo);
        QVERIFY(viewer.waitOpen());
        QVERIFY(other.waitOpen());
        const std::size_t start = other.frames.size();
        // Shown on `viewer` alone. `other` stays on the conversation that it opened with.
        const qint64 id = freshConversation(viewer);
        const qsizetype created = other.waitFor("conversations_updated", start);
        QVERIFY(created >= 0);
        QCOMPARE_JSON(other.frames[static_cast<std::size_t>(created)]["action"], "created");
        QCOMPARE_JSON(other.frames[static_cast<std::size_t>(created)]["conversation"]["id"], id);

        viewer.converse(id, QStringLiteral("ping?"));
        // The user's message and the finished reply, each once.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::count_if(other.frames.begin(), other.frames.end(), [&](const Json& f) {
                           return f["type"] == "conversation_activity" &&
                                  f["conversation_id"] == id;
                       }) == 2;
            },
            kTimeoutMs));
        // A channel that shows another conversation is told that something happened, but does not
        // get the text.
        for (const Json& frame : other.frames) {
            QVERIFY(frame["type"] != "message_delta");
        }
        // Counted once more after the wait, so that exactly two is what is checked.
        QCOMPARE_JSON(std::count_if(other.frames.begin(), other.frames.end(),
                                    [&](const Json& f) {
                                        return f["type"] == "conversation_activity" &&
                                               f["conversation_id"] == id;
                                    }),
                      2);

        const std::size_t beforeRename = other.frames.size();
        QCOMPARE(http(*service_, "PUT", QStringLiteral("/conversations/%1/name").arg(id),
                      Json{{"name", "Renamed"}})
                     .status,
                 200);
        const qsizetype renamed = other.waitFor("conversations_updated", beforeRename);
        QVERIFY(renamed >= 0);
        QCOMPARE_JSON(other.frames[static_cast<std::size_t>(renamed)]["action"], "renamed");
        QCOMPARE_JSON(other.frames[static_cast<std::size_t>(renamed)]["conversation"]["name"],
                      "Renamed");

        // Another user hears nothing of it.
        Channel alice(*service_, kAlice);
        QVERIFY(alice.waitOpen());
        const std::size_t aliceStart = alice.frames.size();
        QCOMPARE(http(*service_, "POST", QStringLiteral("/conversations")).status, 201);
        // Runs the event loop until the reply has ended, which gives frames for alice time to
        // arrive if there were any.
        viewer.converse(id, QStringLiteral("again"));
        QVERIFY(alice.frames.size() == aliceStart);
    }

    void droppedChannelKeepsTheReply() {
        Channel channel(*service_, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = freshConversation(channel);
        const std::size_t start = channel.frames.size();
        channel.send({{"message", "/drop"}, {"conversation_id", id}});
        QVERIFY(channel.waitClosed());
        // The stretch has a start and deltas but no end and no idle status, which is how a client
        // sees a lost connection.
        const std::vector<Json> before(channel.frames.begin() + static_cast<std::ptrdiff_t>(start),
                                       channel.frames.end());
        QCOMPARE(shape(before), (QStringList{"user_message_received", "conversation_status",
                                             "message_start", "message_delta+"}));

        // Finished without a viewer, the reply counts as unread, and a new channel gets it whole.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const Json& entry :
                     http(*service_, "GET", QStringLiteral("/conversations")).json()) {
                    if (entry["id"] == id) {
                        return entry["unread"] == 1;
                    }
                }
                return false;
            },
            kTimeoutMs));
        Channel again(*service_, kDemo);
        QVERIFY(again.waitOpen());
        const Json history = again.openHistory["history"];
        // The dropped conversation was the last one used, so it is what a new channel opens with.
        QCOMPARE_JSON(again.openHistory["conversation_id"], id);
        // The stored reply begins with what had been streamed and goes on to its end: the service
        // finished it without the channel.
        QVERIFY(QString::fromStdString(history.back()["text"]).startsWith(streamedText(before)));
        QVERIFY(QString::fromStdString(history.back()["text"]).endsWith("of the conversation."));
    }

    void channelsAreKeptAliveWithPings() {
        QTemporaryDir data;
        ServiceProcess service(data.path(), {"--ping-interval-ms", "50"});
        QVERIFY(service.start());
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        const qsizetype ping = channel.waitFor("ping", channel.frames.size());
        QVERIFY(ping >= 0);
        // A frame of its own with nothing but its type, so a client sees it as a message.
        QCOMPARE_JSON(channel.frames[static_cast<std::size_t>(ping)], (Json{{"type", "ping"}}));
    }

    // Under the common umask 022, in a data folder that others may read: what the service makes
    // in it is the owner's alone, and the folder keeps its mode.
    void dataIsTheOwnersAlone() {
        QTemporaryDir data;
        // Makes the mode 0705: others may read and enter, the group may not. The service must keep
        // it.
        QVERIFY(QFile::setPermissions(
            data.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadOther | QFileDevice::ExeOther));
        // The service takes over the umask when it starts. It is set back before the result is
        // checked, as a failing check would return and leave it changed for the whole test
        // process.
        const mode_t previous = ::umask(S_IWGRP | S_IWOTH);
        ServiceProcess service(data.path(), {"--stream-delay-ms", "0"});
        const bool started = service.start();
        ::umask(previous);
        QVERIFY(started);
        QCOMPARE(http(service, "PUT", QStringLiteral("/notes/deep/er/kept.md"),
                      Json{{"content", "# Kept\n"}})
                     .status,
                 200);
        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        const qint64 id = channel.openHistory["conversation_id"];
        // A conversation makes the service write to its database, so the files of that are there
        // to be looked at.
        QCOMPARE(shape(channel.converse(id, QStringLiteral("hello"))), runOf(kStreamed));

        QStringList seen;
        // Includes hidden entries, and goes down into the folders.
        QDirIterator entries(data.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        QStringList paths{data.path()};
        while (entries.hasNext()) {
            paths << entries.next();
        }
        for (const QString& path : std::as_const(paths)) {
            struct stat info {};
            QCOMPARE(::stat(qPrintable(path), &info), 0);
            // The data folder keeps its 0705, folders in it must be 0700 and files 0600.
            const mode_t expected = path == data.path()     ? S_IRWXU | S_IROTH | S_IXOTH
                                    : S_ISDIR(info.st_mode) ? S_IRWXU
                                                            : S_IRUSR | S_IWUSR;
            if ((info.st_mode & 07777) != expected) {
                // The deviations are gathered with their modes in octal, so one failing run lists
                // them all.
                seen << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 07777, 0, 8);
            }
        }
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('\n'))));
        // Proves that the walk has seen the note and the database. Without these lines an empty
        // walk would pass.
        QVERIFY(paths.filter(QStringLiteral("kept.md")).size() == 1);
        QVERIFY(paths.filter(QStringLiteral(".sqlite")).size() >= 1);
    }

    void everythingSurvivesARestart() {
        QTemporaryDir data;
        qint64 chatted = 0;
        qint64 named = 0;
        {
            // In a block of its own, so this service is gone before the next one opens the same
            // folder.
            ServiceProcess service(data.path(), {"--stream-delay-ms", "20"});
            QVERIFY(service.start());
            Channel channel(service, kDemo);
            QVERIFY(channel.waitOpen());
            chatted = channel.openHistory["conversation_id"];
            QCOMPARE(shape(channel.converse(chatted, QStringLiteral("/remember Persist me"))),
                     runOf(kToolBuild + QStringList{"tool_result"} + kStreamed));
            named = http(service, "POST", QStringLiteral("/conversations")).json()["id"];
            QCOMPARE(http(service, "PUT", QStringLiteral("/conversations/%1/name").arg(named),
                          Json{{"name", "Kept"}})
                         .status,
                     200);
            QCOMPARE(http(service, "PUT", QStringLiteral("/notes/kept.md"),
                          Json{{"content", "# Kept\n"}})
                         .status,
                     200);
            // Killed in the middle of a reply: only that reply is lost.
            const std::size_t start = channel.frames.size();
            channel.send({{"message", "/long 100000"}, {"conversation_id", chatted}});
            // The reply is under way, so the message that asked for it has been stored.
            QVERIFY(channel.waitFor("message_delta", start) >= 0);
            service.kill();
        }
        ServiceProcess service(data.path(), {"--stream-delay-ms", "0"});
        QVERIFY(service.start());
        const Json list = http(service, "GET", QStringLiteral("/conversations")).json();
        QCOMPARE(list.size(), std::size_t(2));
        // The later one comes first, although the other was used after it was created.
        QCOMPARE_JSON(list[0]["id"], named);
        QCOMPARE_JSON(list[0]["name"], "Kept");
        QCOMPARE(http(service, "GET", QStringLiteral("/notes/kept.md")).body,
                 QByteArray("# Kept\n"));
        QCOMPARE_JSON(http(service, "GET", QStringLiteral("/notes/_MEMORY_")).json().back()["text"],
                      "Persist me");

        Channel channel(service, kDemo);
        QVERIFY(channel.waitOpen());
        QCOMPARE_JSON(channel.openHistory["conversation_id"], chatted);
        QStringList kinds;
        for (const Json& entry : channel.openHistory["history"]) {
            kinds << QString::fromStdString(entry["type"]);
        }
        // The last "user" has no answer behind it: a reply is stored when it ends, and this one
        // did not get that far.
        QCOMPARE(kinds, (QStringList{"user", "tool_request", "tool_result", "text", "user"}));
        QCOMPARE_JSON(channel.openHistory["history"].back()["text"], "/long 100000");
        // No run survives the restart.
        QCOMPARE_JSON(channel.frames[1]["is_processing"], false);
        QCOMPARE(shape(channel.converse(chatted, QStringLiteral("after"))), runOf(kStreamed));
    }

    // Nothing that could not be stored is confirmed, and every such write says why. A database
    // at its page limit stands in for a full disk wherever the test runs, with texts long enough
    // to need new pages; where the test may mount a tmpfs, the same on a disk that is full.
    void writesThatCannotBeMadeAreReported_data() {
        QTest::addColumn<bool>("realDisk");
        QTest::newRow("database at its page limit") << false;
        QTest::newRow("full file system") << true;
    }

    void writesThatCannotBeMadeAreReported() {
        QFETCH(bool, realDisk);
        // The end of each error text in this test. What stands before it names the write that
        // failed.
        const QString full = QStringLiteral(": the service's disk is full.");
        QTemporaryDir scratch;
        QString dataDir = scratch.path();
        // Declared after the folder it is mounted on and before the service, so at the end the
        // process goes first, then the mount, then the folder.
        std::unique_ptr<SmallFileSystem> disk;
        if (realDisk) {
            disk = std::make_unique<SmallFileSystem>(scratch.path());
            if (!disk->isMounted()) {
                QSKIP("mounting a tmpfs needs root with the capability to mount");
            }
            // One level below the mount, so the service makes its own folder there and the file
            // that fills the disk lies beside it.
            dataDir += QStringLiteral("/data");
        }
        const QStringList arguments{"--stream-delay-ms", "2",      "--user",
                                    "demo:demo",         "--user", "alice:wonder"};
        auto service = std::make_unique<ServiceProcess>(dataDir, arguments);
        {
            std::optional<ScopedEnvironment> limit;
            // The variable has to be set just while the process starts. The service that replaces
            // this one further down starts without it and can store again.
            if (!realDisk) {
                limit.emplace("TARVO_DEVSERVICE_TEST_MAX_PAGES", "1");
            }
            QVERIFY(service->start());
        }
        // A short text may fit into a page that the database already has. 20,000 letters need new
        // ones, which the limit refuses; a full disk needs no such help.
        const QString padding = realDisk ? QString() : QString(20000, QLatin1Char('x'));
        auto channel = std::make_unique<Channel>(*service, kDemo);
        QVERIFY(channel->waitOpen());
        const qint64 id = channel->openHistory["conversation_id"];
        // A short exchange is still stored under the limit, so the later refusals come from the
        // size.
        QCOMPARE(shape(channel->converse(id, QStringLiteral("before"))), runOf(kStreamed));
        const Json conversationsBefore =
            http(*service, "GET", QStringLiteral("/conversations")).json();
        const QStringList memoriesBefore = memoryTexts(*service);

        // A reply whose end cannot be stored: an error instead of its end.
        std::size_t start = channel->frames.size();
        channel->send({{"message", "/long 200000"}, {"conversation_id", id}});
        // The reply has begun, so its question is stored. The disk is filled now, which leaves the
        // end of the reply as the write that fails.
        QVERIFY(channel->waitFor("message_delta", start) >= 0);
        if (realDisk) {
            QVERIFY(disk->fill());
        }
        const std::vector<Json> cut = channel->untilIdle(start);
        QCOMPARE(shape(cut), runOf({"message_start", "message_delta+", "message_error"}));
        QCOMPARE(QString::fromStdString(ofType(cut, "message_error")[0]["error_message"]),
                 "Could not store the reply" + full);
        const Json history = channel->show(id)["history"];
        // The question stays in the history without an answer.
        QCOMPARE(userTexts(history), (QStringList{"before", "/long 200000"}));
        QCOMPARE_JSON(history.back()["isUser"], true);

        // Messages that cannot be stored: an error before anything else, and no reply.
        for (const QString& message : {QStringLiteral("hello") + padding,
                                       QStringLiteral("/remember Tea, not coffee") + padding}) {
            start = channel->frames.size();
            channel->send({{"message", str(message)}, {"conversation_id", id}});
            const qsizetype refused = channel->waitFor("error", start);
            // The error is the very first frame: the message was not echoed before it was stored.
            QCOMPARE(refused, static_cast<qsizetype>(start));
            QCOMPARE(QString::fromStdString(channel->frames[start]["error"]),
                     "Could not store the message" + full);
        }
        start = channel->frames.size();
        QCOMPARE_JSON(channel->show(id)["history"], history);
        const qsizetype status = channel->waitFor("conversation_status", start);
        QVERIFY(status >= 0);
        // Neither of the refused messages has left a run behind.
        QCOMPARE_JSON(channel->frames[static_cast<std::size_t>(status)]["is_processing"], false);

        // REST writes: 507 with the cause.
        const HttpResult zone = http(*service, "PUT", QStringLiteral("/user/timezone"),
                                     Json{{"timezone", str("Pacific/Kiritimati" + padding)}});
        // 507 says that the storage is the cause, as opposed to the 422 for a bad body.
        QCOMPARE(zone.status, 507);
        QCOMPARE(QString::fromStdString(zone.json()["detail"]),
                 "Could not store the time zone" + full);
        const HttpResult renamed =
            http(*service, "PUT", QStringLiteral("/conversations/%1/name").arg(id),
                 Json{{"name", str("Renamed" + padding)}});
        QCOMPARE(renamed.status, 507);
        QCOMPARE(QString::fromStdString(renamed.json()["detail"]),
                 "Could not rename the conversation" + full);
        // Creating a conversation takes no text from the client that could be padded, so it is
        // tried on the full disk alone.
        if (realDisk) {
            const HttpResult created = http(*service, "POST", QStringLiteral("/conversations"));
            QCOMPARE(created.status, 507);
            QCOMPARE(QString::fromStdString(created.json()["detail"]),
                     "Could not create the conversation" + full);
            // A user without conversations is told why none opens.
            Channel alice(*service, kAlice);
            const qsizetype error = alice.waitFor("error");
            QVERIFY(error >= 0);
            QCOMPARE(QString::fromStdString(alice.frames[static_cast<std::size_t>(error)]["error"]),
                     "Could not create a conversation" + full);
        }

        // Space returns: nothing of it was stored, and writes work again.
        if (realDisk) {
            QVERIFY(disk->empty());
        } else {
            // The channel goes before its service. The assignment then destroys the old service
            // object before start() is called on the new one, so the two do not use the folder
            // together.
            channel.reset();
            service = std::make_unique<ServiceProcess>(dataDir, arguments);
            QVERIFY(service->start());
        }
        Channel after(*service, kDemo);
        QVERIFY(after.waitOpen());
        // Equal to the history read after the failed reply: of the refused messages nothing turns
        // up later.
        QCOMPARE_JSON(after.openHistory["history"], history);
        // The list holds the names, so this also shows that the refused rename had no effect.
        QCOMPARE_JSON(http(*service, "GET", QStringLiteral("/conversations")).json(),
                      conversationsBefore);
        QCOMPARE(memoryTexts(*service), memoriesBefore);
        QCOMPARE(shape(after.converse(id, QStringLiteral("/remember Tea, not coffee"))),
                 runOf(kToolBuild + QStringList{"tool_result"} + kStreamed));
        QCOMPARE(memoryTexts(*service), memoriesBefore + QStringList{"Tea, not coffee"});
        // The service ends first, because the database is read directly below.
        service->stop();
        // Empty: the refused time zone was not stored.
        QCOMPARE(storedTimeZone(dataDir, kDemo.user), QString());
    }

    void streamPiecesJoinAndKeepSurrogatePairs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pieceLength");
        QTest::newRow("words") << "one two three four five six seven" << 4;
        QTest::newRow("no spaces") << QString(100, QLatin1Char('x')) << 3;
        // Each emoji is two UTF-16 units, so a length of 1 would cut through the pair. The piece
        // has to become longer instead.
        QTest::newRow("emoji") << QString::fromUtf8("🙂🙂🙂🙂🙂🙂🙂🙂🙂") << 1;
        // An empty text must give no pieces at all, as the loop below allows no empty one.
        QTest::newRow("empty") << "" << 12;
    }

    void streamPiecesJoinAndKeepSurrogatePairs() {
        QFETCH(QString, text);
        QFETCH(int, pieceLength);
        // Called directly in the test process, which needs no running service.
        const QStringList pieces = devservice::ScriptedAssistant::streamPieces(text, pieceLength);
        QCOMPARE(pieces.join(QString()), text);
        for (const QString& piece : pieces) {
            QVERIFY(!piece.isEmpty());
            QVERIFY(!piece.back().isHighSurrogate());
            QVERIFY(!piece.front().isLowSurrogate());
            // A piece may run on past its length to end at a good place, but within a bound: 17
            // for a length of 4, 5 for a length of 1.
            QVERIFY(piece.size() <= pieceLength * 4 + 1);
        }
    }
};

// Makes a QCoreApplication, whose event loop the sockets, the processes and the waits need. No
// display is required.
QTEST_GUILESS_MAIN(TestService)
#include "test_service.moc"
