// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "api/api_service.h"
#include "api/auth_service.h"
#include "api/timezone_service.h"
#include "clock/manual_clock.h"
#include "loopback_server.h"
#include "shell/logger.h"
#include "tls_test_identity.h"

#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

// Checks the API, sign-in and time zone services over HTTP against a loopback server, whose canned
// answer a test sets and whose recorded requests it then reads. Table rows name an operation;
// call() runs it with fixed arguments and turns the differently typed responses into one Outcome,
// so a single test body serves all the operations. The server and the network manager are shared
// by the run, so a test that counts the server's requests starts with answerWith(), which clears
// them. The time zone service keeps its URL and its reports in static state, which outlasts a
// test, and the log check has to come last.
const QString kUser = QStringLiteral("ana");
// The é and ä take one byte each in Latin-1 and two in UTF-8, so credentials encoded the wrong way
// give a different Authorization header.
const QString kPassword = QStringLiteral("s3cr\u00e9t-p\u00e4ss");

// A call's result in one comparable shape; data as text, "<none>" when there is none.
struct Outcome {
    bool success = false;
    std::optional<QString> error;
    bool unauthorized = false;
    QString data;
};

// Joins the entries as id:name:unread with semicolons, such as "1:Café:2;2:Conversation 2:0", so
// that a wrong order, name or unread count shows in one comparison.
QString describe(const QList<ConversationInfo>& list) {
    QStringList parts;
    for (const ConversationInfo& info : list) {
        parts.append(QStringLiteral("%1:%2:%3").arg(info.id).arg(info.name).arg(info.unread));
    }
    return parts.join(QLatin1Char(';'));
}
// The expected rows spell their JSON without blanks because they are compared with this dump as
// text. The order of the members counts too.
QString describe(const Json& json) {
    return QString::fromStdString(json.dump());
}
QString describe(const QString& text) {
    return text;
}
QString describe(std::monostate) {
    return {};
}

// The response's type picks the describe() overload at compile time, and the data is read only
// when present. A new payload type needs its overload above this template, because
// argument-dependent lookup does not search the unnamed namespace.
template <typename T> Outcome outcomeOf(const ApiResponse<T>& response) {
    return {response.success, response.errorMessage, response.isUnauthorized,
            response.data ? describe(*response.data) : QStringLiteral("<none>")};
}

// Has a folder but no character that needs percent-encoding, so the expected request targets and
// error texts can repeat it literally.
const QString kNotePath = QStringLiteral("projects/plan.md");

// Every operation, with fixed arguments, by name.
Outcome call(const ApiService& api, const QString& operation, const QString& notePath = kNotePath) {
    // Every operation gets these same credentials, so requestShape() can check the Authorization
    // header without knowing which one ran.
    const HttpHeaders headers = AuthService::authHeaders(kUser, kPassword);
    if (operation == QLatin1String("fetchConversations")) {
        // QCoro::waitFor() spins an event loop until the task is finished, so network events are
        // handled while the test stands here.
        return outcomeOf(QCoro::waitFor(api.fetchConversations(headers)));
    }
    if (operation == QLatin1String("createNewConversation")) {
        return outcomeOf(QCoro::waitFor(api.createNewConversation(headers)));
    }
    // The id and the name come back in requestShape(): 42 in the path "/conversations/42/name",
    // the name in the JSON body.
    if (operation == QLatin1String("renameConversation")) {
        return outcomeOf(
            QCoro::waitFor(api.renameConversation(42, QStringLiteral("Pl\u00e4ne"), headers)));
    }
    if (operation == QLatin1String("fetchNotesTree")) {
        return outcomeOf(QCoro::waitFor(api.fetchNotesTree(headers)));
    }
    // From here on the operations use notePath; the ones above ignore it.
    if (operation == QLatin1String("fetchNoteContent")) {
        return outcomeOf(QCoro::waitFor(api.fetchNoteContent(notePath, headers)));
    }
    // The content has a letter outside ASCII and a line break, so the request's body has to show
    // both the UTF-8 encoding and the JSON escaping.
    if (operation == QLatin1String("saveNoteFile")) {
        return outcomeOf(
            QCoro::waitFor(api.saveNoteFile(notePath, QStringLiteral("# Pl\u00e4n\n"), headers)));
    }
    // The content is a null QString, yet the request must carry an empty JSON string and not a
    // JSON null.
    if (operation == QLatin1String("createNewNote")) {
        return outcomeOf(QCoro::waitFor(api.createNewNote(notePath, QString(), headers)));
    }
    // The old path goes whole, the new name without its folder.
    if (operation == QLatin1String("renameNote")) {
        return outcomeOf(QCoro::waitFor(
            api.renameNote(notePath, QStringLiteral("r\u00e9sum\u00e9.md"), headers)));
    }
    // Ends the whole run, so a misspelt operation in a row cannot pass for a failed call. It does
    // not return, which is why no Outcome follows.
    qFatal("unknown operation");
}

// Each name here needs a branch in call() and an entry in errorStart(), since connectionRefused()
// runs through the list and uses both.
const QStringList kOperations = {
    QStringLiteral("fetchConversations"), QStringLiteral("createNewConversation"),
    QStringLiteral("renameConversation"), QStringLiteral("fetchNotesTree"),
    QStringLiteral("fetchNoteContent"),   QStringLiteral("saveNoteFile"),
    QStringLiteral("createNewNote"),      QStringLiteral("renameNote"),
};

// The start of each operation's error text for a failure on the way.
QString errorStart(const QString& operation) {
    static const QHash<QString, QString> starts = {
        {QStringLiteral("fetchConversations"), QStringLiteral("Error fetching conversations: ")},
        {QStringLiteral("createNewConversation"), QStringLiteral("Error creating conversation: ")},
        {QStringLiteral("renameConversation"), QStringLiteral("Error renaming conversation: ")},
        {QStringLiteral("fetchNotesTree"), QStringLiteral("Error fetching notes tree: ")},
        {QStringLiteral("fetchNoteContent"), QStringLiteral("Error fetching note content: ")},
        {QStringLiteral("saveNoteFile"), QStringLiteral("Error saving note: ")},
        {QStringLiteral("createNewNote"), QStringLiteral("Error creating note: ")},
        {QStringLiteral("renameNote"), QStringLiteral("Error renaming note: ")},
    };
    // A name missing from the table gives an empty text, so the comparison that uses it fails
    // instead of the lookup.
    return starts.value(operation);
}

// Listening on port 0 has the system pick a free port. Once the probe is closed nothing listens
// there, and a connection is refused for as long as no other program takes the port.
QString refusedPortUrl() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(): a QTcpServer that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:") + QString::number(port);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase(), and runs a
// slot once for each row of the slot with the same name and "_data" at its end. A failed QVERIFY
// or QCOMPARE returns from the slot at once, so a later line may rely on what an earlier one
// checked.
class TestApi : public QObject {
    Q_OBJECT

private:
    // Takes the place of the user's state directory during the run. QTemporaryDir deletes it with
    // the test object, so it must live until the log has been read.
    QTemporaryDir stateHome_;
    // The services get a pointer to this one manager, so it has to outlive every task started
    // here.
    QNetworkAccessManager network_;
    // Speaks plain HTTP; untrustedCertificate() makes a TLS server of its own.
    LoopbackServer server_;

    // Made when a test asks for it, after initTestCase() has started the server whose URL it
    // takes. As call() waits for the answer, a temporary service lives until its operation is
    // done.
    ApiService api() { return ApiService(&network_, server_.baseUrl()); }

    // Replaces the whole canned answer, so extra headers or silence set by an earlier test are
    // gone. A test that wants either must set it after this call. Clearing the requests makes the
    // counts start from zero.
    void answerWith(int status, const QByteArray& contentType = {}, const QByteArray& body = {}) {
        server_.answer = CannedAnswer{.status = status, .contentType = contentType, .body = body};
        server_.requests.clear();
    }

private slots:
    void initTestCase() {
        QVERIFY(stateHome_.isValid());
        // Must come before the logger is initialized, so that it finds the temporary directory
        // when it settles where to write.
        qputenv("XDG_STATE_HOME", stateHome_.path().toUtf8());
        AppLogger::initialize();
        // logCarriesNoPassword() dereferences this path, so the run depends on there being one.
        QVERIFY(AppLogger::getLogFilePath());
        QVERIFY(server_.listen());
    }

    // The texts in the first column select the branch of call(); the others say what the server
    // must have received. QFETCH and QTEST find the columns by these names.
    void requestShape_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");

        // In these rows a request without a body carries the plain type, and one with a body adds
        // the character set.
        const QByteArray json = "application/json";
        const QByteArray jsonUtf8 = "application/json; charset=utf-8";
        // Qt Test stores a bare string literal as a QString, so the values for the QByteArray
        // columns have to name their type.
        QTest::newRow("fetchConversations") << "fetchConversations" << QByteArray("GET")
                                            << QByteArray("/conversations") << QByteArray() << json;
        QTest::newRow("createNewConversation")
            << "createNewConversation" << QByteArray("POST") << QByteArray("/conversations")
            << QByteArray() << json;
        QTest::newRow("renameConversation")
            << "renameConversation" << QByteArray("PUT") << QByteArray("/conversations/42/name")
            << QByteArray("{\"name\":\"Pl"
                          "\xc3\xa4"
                          "ne\"}")
            << jsonUtf8;
        // The slash at the end belongs to the expected target; "/notes" alone would fail the
        // comparison.
        QTest::newRow("fetchNotesTree") << "fetchNotesTree" << QByteArray("GET")
                                        << QByteArray("/notes/") << QByteArray() << json;
        QTest::newRow("fetchNoteContent")
            << "fetchNoteContent" << QByteArray("GET") << QByteArray("/notes/projects/plan.md")
            << QByteArray() << json;
        QTest::newRow("saveNoteFile")
            << "saveNoteFile" << QByteArray("PUT") << QByteArray("/notes/projects/plan.md")
            << QByteArray("{\"content\":\"# Pl"
                          "\xc3\xa4"
                          "n\\n\"}")
            << jsonUtf8;
        // A new note is a PUT to its own path, just as saving is; only the empty content tells the
        // two requests apart.
        QTest::newRow("createNewNote")
            << "createNewNote" << QByteArray("PUT") << QByteArray("/notes/projects/plan.md")
            << QByteArray("{\"content\":\"\"}") << jsonUtf8;
        // The old path stands in the JSON body, so it is not percent-encoded. The old path has to
        // come before the new name, as the text is compared as a whole.
        QTest::newRow("renameNote")
            << "renameNote" << QByteArray("POST") << QByteArray("/notes/rename")
            << QByteArray("{\"old_path\":\"projects/plan.md\",\"new_name\":\"r"
                          "\xc3\xa9"
                          "sum"
                          "\xc3\xa9"
                          ".md\"}")
            << jsonUtf8;
    }

    // Method, path, the caller's two headers and the UTF-8 JSON body, byte for byte.
    void requestShape() {
        QFETCH(QString, operation);
        // The outcome is dropped and only the recorded request is compared, so one status does for
        // all operations.
        answerWith(599);
        call(api(), operation);
        // Exactly one request: a retry or a second call would show here. It also guards the
        // first() below against an empty list.
        QCOMPARE(server_.requests.size(), 1);
        const RecordedRequest& request = server_.requests.first();
        QTEST(request.method, "method");
        QTEST(request.target, "target");
        QTEST(request.body, "body");
        QTEST(request.headers.value("content-type"), "contentType");
        // The lookup above gives one value even if the header was sent twice, so the received
        // names are counted as well.
        QCOMPARE(request.headerNames.count("content-type"), 1);
        QCOMPARE(request.headers.value("authorization"),
                 AuthService::basicAuthorization(kUser, kPassword).toLatin1());
    }

    // Each row holds the answer to serve and the outcome to expect. Throughout the table, status
    // 401 gives "Unauthorized" with the flag set, whatever the body says, and a failure carries no
    // data. Texts that start with "Failed to" report the status of the answer; those that start
    // with "Error" report an answer that could not be read.
    void answers_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        // A null text: no error expected. A text ending in "*": the error starts with the rest.
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<QString>("data");

        // Serves both as a missing content type and as an empty body.
        const QByteArray none;
        const QByteArray json = "application/json";
        // Contradicts the bytes it is sent with, to show that the conversation list does not go by
        // the declared character set.
        const QByteArray latin1Json = "application/json; charset=iso-8859-1";
        const QByteArray utf8Text = "text/plain; charset=utf-8";
        const QString noData = QStringLiteral("<none>");
        // Null and not merely empty: answers() uses isNull() to tell "no error expected" from an
        // expected text.
        const QString noError;

        // The conversation list: UTF-8 whatever is declared, every element read.
        QTest::newRow("conversations")
            << "fetchConversations" << 200 << json
            << QByteArray("[{\"id\":1,\"name\":\"Caf"
                          "\xc3\xa9"
                          "\",\"unread\":2},{\"id\":2}]")
            << true << noError << false << QString::fromUtf8("1:Café:2;2:Conversation 2:0");
        // The six bytes are the two characters 日記 in UTF-8; read as declared they would become six
        // Latin-1 characters. The missing unread count reads as 0.
        QTest::newRow("conversations, declared latin-1")
            << "fetchConversations" << 200 << latin1Json
            << QByteArray("[{\"id\":1,\"name\":\""
                          "\xe6\x97\xa5\xe8\xa8\x98"
                          "\"}]")
            << true << noError << false << QString::fromUtf8("1:日記:0");
        // Loading the list accepts 200 alone. Even a readable empty array is refused when it comes
        // with another success status.
        QTest::newRow("conversations 201")
            << "fetchConversations" << 201 << json << QByteArray("[]") << false
            << "Failed to load conversations: 201" << false << noData;
        QTest::newRow("conversations 500")
            << "fetchConversations" << 500 << none << none << false
            << "Failed to load conversations: 500" << false << noData;
        // The body is valid JSON of the wrong shape, so the failure concerns the reading of the
        // answer and not its status.
        QTest::newRow("conversations an object")
            << "fetchConversations" << 200 << json << QByteArray("{\"id\":1}") << false
            << "Error fetching conversations: the answer is not a JSON array" << false << noData;
        // One bad element fails the whole list; the readable conversation 1 before it is not
        // handed on.
        QTest::newRow("conversations unreadable element")
            << "fetchConversations" << 200 << json << QByteArray("[{\"id\":1},{\"id\":\"2\"}]")
            << false << "Error fetching conversations: \"id\" is not an integer" << false << noData;
        // The byte ff cannot occur in UTF-8. The answer is refused instead of getting a
        // replacement character in the name.
        QTest::newRow("conversations invalid UTF-8")
            << "fetchConversations" << 200 << json << QByteArray("[{\"id\":1,\"name\":\"\xff\"}]")
            << false << "Error fetching conversations: the answer is not valid UTF-8" << false
            << noData;
        // The byte c3 opens a two-byte sequence, but the body ends there. A decoder that merely
        // waits for more input would let this pass.
        QTest::newRow("conversations truncated UTF-8")
            << "fetchConversations" << 200 << json << QByteArray("[\"\xc3") << false
            << "Error fetching conversations: the answer is not valid UTF-8" << false << noData;
        // The star leaves the wording after the prefix open, since it describes where the parsing
        // failed.
        QTest::newRow("conversations not JSON")
            << "fetchConversations" << 200 << json << QByteArray("<html>") << false
            << "Error fetching conversations: *" << false << noData;
        QTest::newRow("conversations 401 with a challenge")
            << "fetchConversations" << 401 << none << none << false << "Unauthorized" << true
            << noData;

        // Creating: 201 only; the answer decoded by its declared character set.
        QTest::newRow("create") << "createNewConversation" << 201 << json
                                << QByteArray("{\"id\":5,\"name\":\"x\"}") << true << noError
                                << false << "{\"id\":5,\"name\":\"x\"}";
        // A JSON null is a success without data, unlike the array in a later row, which is an
        // error.
        QTest::newRow("create null") << "createNewConversation" << 201 << json << QByteArray("null")
                                     << true << noError << false << noData;
        // A lone e9 is é in Latin-1 and invalid in UTF-8. The content type names no character set,
        // so Latin-1 applies here, where the conversation list would refuse the byte.
        QTest::newRow("create undeclared is latin-1")
            << "createNewConversation" << 201 << json << QByteArray("{\"name\":\"\xe9\"}") << true
            << noError << false << QString::fromUtf8("{\"name\":\"é\"}");
        // A character set that is not known falls back to Latin-1, as a missing one does.
        QTest::newRow("create unknown charset is latin-1")
            << "createNewConversation" << 201 << QByteArray("application/json; charset=x-bogus")
            << QByteArray("{\"name\":\"\xe9\"}") << true << noError << false
            << QString::fromUtf8("{\"name\":\"é\"}");
        // The same byte as above, but now the declared UTF-8 holds, also when written in capitals,
        // and the answer is refused.
        QTest::newRow("create declared UTF-8, invalid")
            << "createNewConversation" << 201 << QByteArray("application/json; charset=UTF-8")
            << QByteArray("{\"name\":\"\xe9\"}") << false
            << "Error creating conversation: the answer is not valid UTF-8" << false << noData;
        // The reverse of the list: here 201 is the success and 200 a failure.
        QTest::newRow("create 200")
            << "createNewConversation" << 200 << json << QByteArray("{\"id\":5}") << false
            << "Failed to create conversation: 200" << false << noData;
        // An answer other than null has to be an object, since the caller gets it as the new
        // conversation.
        QTest::newRow("create an array")
            << "createNewConversation" << 201 << json << QByteArray("[5]") << false
            << "Error creating conversation: the answer is not a JSON object" << false << noData;
        QTest::newRow("create 401") << "createNewConversation" << 401 << none << none << false
                                    << "Unauthorized" << true << noData;

        // Renaming a conversation: the detail rule.
        QTest::newRow("rename") << "renameConversation" << 200 << none << none << true << noError
                                << false << noData;
        // A detail that is a text follows the status without quotes.
        QTest::newRow("rename detail text")
            << "renameConversation" << 500 << json << QByteArray("{\"detail\":\"Name taken\"}")
            << false << "Failed to rename conversation: 500 Name taken" << false << noData;
        // A detail of another type follows the status as compact JSON, so its structure can still
        // be read in the error.
        QTest::newRow("rename detail list")
            << "renameConversation" << 422 << json
            << QByteArray("{\"detail\":[{\"loc\":[\"body\",\"name\"],\"msg\":\"too long\"}]}")
            << false
            << "Failed to rename conversation: 422 [{\"loc\":[\"body\",\"name\"],\"msg\":\"too "
               "long\"}]"
            << false << noData;
        // Without a detail member the whole body follows the status.
        QTest::newRow("rename no detail")
            << "renameConversation" << 500 << json << QByteArray("{\"error\":\"x\"}") << false
            << "Failed to rename conversation: 500 {\"error\":\"x\"}" << false << noData;
        // A null detail counts as a missing one: the body is shown whole, not the word null alone.
        QTest::newRow("rename null detail")
            << "renameConversation" << 400 << json << QByteArray("{\"detail\":null}") << false
            << "Failed to rename conversation: 400 {\"detail\":null}" << false << noData;
        // The search for a detail needs JSON. A plain text body therefore turns the failure into a
        // reading error with the "Error" prefix.
        QTest::newRow("rename not JSON")
            << "renameConversation" << 500 << none << QByteArray("Internal Server Error") << false
            << "Error renaming conversation: *" << false << noData;
        // Valid JSON, but a text has no members to look for a detail in.
        QTest::newRow("rename JSON text")
            << "renameConversation" << 500 << json << QByteArray("\"busy\"") << false
            << "Error renaming conversation: the answer is not a JSON object" << false << noData;
        // An empty body is not JSON either, so this ends like the plain text above and not with a
        // bare status.
        QTest::newRow("rename empty") << "renameConversation" << 502 << none << none << false
                                      << "Error renaming conversation: *" << false << noData;
        // The detail "no" does not appear in the outcome: 401 is settled without regard to the
        // body.
        QTest::newRow("rename 401")
            << "renameConversation" << 401 << json << QByteArray("{\"detail\":\"no\"}") << false
            << "Unauthorized" << true << noData;

        // The notes tree: UTF-8, the array unchanged in its members' order.
        QTest::newRow("tree") << "fetchNotesTree" << 200 << none
                              << QByteArray("[{\"type\":\"file\",\"name\":\""
                                            "\xc3\xa4"
                                            ".md\",\"x\":1}]")
                              << true << noError << false
                              << QString::fromUtf8(
                                     "[{\"type\":\"file\",\"name\":\"ä.md\",\"x\":1}]");
        // Even an empty object is refused, and not taken for an empty tree.
        QTest::newRow("tree an object")
            << "fetchNotesTree" << 200 << json << QByteArray("{}") << false
            << "Error fetching notes tree: the answer is not a JSON array" << false << noData;
        // A missing tree has the general failure text; the wording for a note that is not found
        // belongs to fetchNoteContent.
        QTest::newRow("tree 404") << "fetchNotesTree" << 404 << none << none << false
                                  << "Failed to load notes: 404" << false << noData;
        QTest::newRow("tree 401") << "fetchNotesTree" << 401 << none << none << false
                                  << "Unauthorized" << true << noData;

        // A note's text: UTF-8 whatever is declared; 404 before 401.
        QTest::newRow("note") << "fetchNoteContent" << 200
                              << QByteArray("text/markdown; charset=iso-8859-1")
                              << QByteArray("# Pl\xc3\xa4n\n") << true << noError << false
                              << QString::fromUtf8("# Plän\n");
        // An empty note is a success whose data is an empty text, not a response without data.
        QTest::newRow("note empty")
            << "fetchNoteContent" << 200 << none << none << true << noError << false << "";
        // Undecodable bytes fail the load, so the caller does not get a note with characters
        // replaced.
        QTest::newRow("note invalid UTF-8")
            << "fetchNoteContent" << 200 << none << QByteArray("caf\xe9") << false
            << "Error fetching note content: the answer is not valid UTF-8" << false << noData;
        // The body speaks of authentication, but the status decides: the outcome names the missing
        // note and leaves the unauthorized flag unset.
        QTest::newRow("note 404") << "fetchNoteContent" << 404 << json
                                  << QByteArray("{\"detail\":\"Not authenticated\"}") << false
                                  << "Note not found: projects/plan.md" << false << noData;
        QTest::newRow("note 401") << "fetchNoteContent" << 401 << none << none << false
                                  << "Unauthorized" << true << noData;
        // The body of a failure follows its declared character set, Latin-1 when there is none.
        // The same bytes in a successful note are refused two tests earlier, where UTF-8 holds
        // regardless.
        QTest::newRow("note 500 latin-1 body")
            << "fetchNoteContent" << 500 << none << QByteArray("caf\xe9") << false
            << QString::fromUtf8("Failed to load note projects/plan.md: 500 café") << false
            << noData;
        // With UTF-8 declared, the error body itself cannot be decoded, and that failure takes the
        // place of the text with the path and status.
        QTest::newRow("note 500 invalid declared body")
            << "fetchNoteContent" << 500 << utf8Text << QByteArray("caf\xe9") << false
            << "Error fetching note content: the answer is not valid UTF-8" << false << noData;

        // Saving and creating: the same request, their own texts.
        QTest::newRow("save") << "saveNoteFile" << 200 << none << none << true << noError << false
                              << noData;
        // The bytes e2 80 94 are one long dash in UTF-8; read as Latin-1 they would give three
        // characters.
        QTest::newRow("save 500") << "saveNoteFile" << 500 << utf8Text
                                  << QByteArray("disk \xe2\x80\x94 full") << false
                                  << QString::fromUtf8("Failed to save note: 500 disk — full")
                                  << false << noData;
        // Saving accepts 200 alone. The expected text ends in a blank because the empty body is
        // still appended after the status.
        QTest::newRow("save 201") << "saveNoteFile" << 201 << none << none << false
                                  << "Failed to save note: 201 " << false << noData;
        QTest::newRow("save 401") << "saveNoteFile" << 401 << none << none << false
                                  << "Unauthorized" << true << noData;
        QTest::newRow("create note")
            << "createNewNote" << 200 << none << none << true << noError << false << noData;
        // Sends the same request as saving but has to report its failure in its own words.
        QTest::newRow("create note 409")
            << "createNewNote" << 409 << none << QByteArray("exists") << false
            << "Failed to create note: 409 exists" << false << noData;
        // For a new note, 404 has no special wording; the status and body are reported as for any
        // other failure.
        QTest::newRow("create note 404")
            << "createNewNote" << 404 << none << QByteArray("gone") << false
            << "Failed to create note: 404 gone" << false << noData;

        // Renaming a note: an object, or null for no data.
        QTest::newRow("rename note")
            << "renameNote" << 200 << json << QByteArray("{\"new_path\":\"x.md\"}") << true
            << noError << false << "{\"new_path\":\"x.md\"}";
        // As when creating a conversation, null is a success without data.
        QTest::newRow("rename note null") << "renameNote" << 200 << json << QByteArray("null")
                                          << true << noError << false << noData;
        // The status promises success, but the body cannot be read as JSON, so the operation
        // fails.
        QTest::newRow("rename note not JSON")
            << "renameNote" << 200 << none << QByteArray("ok") << false << "Error renaming note: *"
            << false << noData;
        QTest::newRow("rename note 404")
            << "renameNote" << 404 << none << QByteArray("missing") << false
            << "Failed to rename note: 404 missing" << false << noData;
        QTest::newRow("rename note 401")
            << "renameNote" << 401 << none << none << false << "Unauthorized" << true << noData;
    }

    // Plays one row: serves its answer, runs the operation and compares each part of the outcome.
    // The expected error has three forms: none at all, the start of a text, or the exact text.
    void answers() {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        answerWith(status, contentType, body);
        // A real challenge comes with this header, which can make a network library look for
        // credentials and ask again. It is added after answerWith(), which would have discarded
        // it.
        if (status == 401) {
            server_.answer.extraHeaders = {{"WWW-Authenticate", "Basic realm=\"notes\""}};
        }

        const Outcome outcome = call(api(), operation);
        // Holds for the challenge as well: the operation must report 401 without sending a second
        // request.
        QCOMPARE(server_.requests.size(), 1);
        QTEST(outcome.success, "success");
        QTEST(outcome.unauthorized, "unauthorized");
        QTEST(outcome.data, "data");
        // An error that is present but empty fails here too, since it differs from nullopt.
        if (error.isNull()) {
            QCOMPARE(outcome.error, std::nullopt);
        } else if (error.endsWith(QLatin1Char('*'))) {
            // The star is cut off and something must follow the prefix. "Error renaming note: *"
            // has 22 characters, so the error must start with the first 21 and be longer than
            // that.
            QVERIFY2(outcome.error && outcome.error->startsWith(error.chopped(1)) &&
                         outcome.error->size() > error.size() - 1,
                     qPrintable(outcome.error.value_or(QStringLiteral("<none>"))));
        } else {
            QCOMPARE(outcome.error, std::optional<QString>(error));
        }
    }

    void connectionRefused_data() {
        QTest::addColumn<QString>("operation");
        // A name added to kOperations gets its row here without further change.
        for (const QString& operation : kOperations) {
            QTest::newRow(qPrintable(operation)) << operation;
        }
    }

    // With no connection there is no status to report, so the error is the operation's own prefix
    // and the network's reason, and the failure must not pass for expired credentials.
    void connectionRefused() {
        QFETCH(QString, operation);
        const Outcome outcome = call(ApiService(&network_, refusedPortUrl()), operation);
        QVERIFY(!outcome.success);
        QVERIFY(!outcome.unauthorized);
        QCOMPARE(outcome.error, errorStart(operation) + QStringLiteral("Connection refused"));
    }

    // The slashes between the parts of a path stay; within a part, whatever would change the
    // meaning of the URL is percent-encoded as UTF-8 bytes.
    void notePathEncoded_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("target");

        // Left as they are, the # would start the URL's fragment and the ? its query, and the
        // server would get a shortened path.
        QTest::newRow("blank, hash, question mark")
            << "fetchNoteContent"
            << "to do/a #1?.md" << QByteArray("/notes/to%20do/a%20%231%3F.md");
        // The ä becomes its two UTF-8 bytes, each encoded by itself: %C3%A4.
        QTest::newRow("non-ASCII") << "fetchNoteContent" << QString::fromUtf8("Tagebuch/Mär.md")
                                   << QByteArray("/notes/Tagebuch/M%C3%A4r.md");
        // The path holds one backslash, doubled here for C++. The percent sign must become %25, or
        // it could be read as the start of an escape.
        QTest::newRow("percent and backslash")
            << "fetchNoteContent"
            << "100%\\x.md" << QByteArray("/notes/100%25%5Cx.md");
        // A name without a folder or an ending goes through unchanged.
        QTest::newRow("memory") << "fetchNoteContent"
                                << "_MEMORY_" << QByteArray("/notes/_MEMORY_");
        // Dots are refused only as a whole part of the path. In "..b" and "c..md" they belong to a
        // name and stay, unlike in notePathRefused().
        QTest::newRow("dots inside a name") << "fetchNoteContent"
                                            << "a/..b/c..md" << QByteArray("/notes/a/..b/c..md");
        // Saving and creating put the path into the URL too, so both need the same encoding.
        QTest::newRow("save") << "saveNoteFile"
                              << "my notes/q?.md" << QByteArray("/notes/my%20notes/q%3F.md");
        // Two characters of three UTF-8 bytes each give six escapes.
        QTest::newRow("create") << "createNewNote" << QString::fromUtf8("日記.md")
                                << QByteArray("/notes/%E6%97%A5%E8%A8%98.md");
    }

    // The path arrives whole, as the one path of the notes endpoint.
    void notePathEncoded() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        // An empty body is enough for these rows: an empty note is a success, and saving and
        // creating take their result from the status.
        answerWith(200);
        QVERIFY(call(api(), operation, path).success);
        QCOMPARE(server_.requests.size(), 1);
        QTEST(server_.requests.first().target, "target");
        // Decoding the target gives back the path that was passed in: "100%25%5Cx.md" becomes
        // "100%\x.md" again. It checks the target independently of the table's expected bytes.
        QCOMPARE(QUrl::fromPercentEncoding(server_.requests.first().target),
                 QStringLiteral("/notes/") + path);
    }

    // A path is refused when one of its parts is empty, "." or "..". Under "/notes/",
    // "../conversations" would lead to "/conversations". The empty part stands in the middle of
    // "a//b.md", first in "/top.md" and last in "a/"; the null path has no other part at all.
    void notePathRefused_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        const QStringList paths = {QStringLiteral("../conversations"),
                                   QStringLiteral("a/../../user/timezone"),
                                   QStringLiteral("./a.md"),
                                   QStringLiteral("a//b.md"),
                                   QStringLiteral("/top.md"),
                                   QStringLiteral("a/"),
                                   QStringLiteral("."),
                                   QStringLiteral("a/.."),
                                   QString()};
        // These three operations put the path into the URL. renameNote sends it in the JSON body
        // and is left out. Nine paths for each make 27 rows.
        for (const QString& operation :
             {QStringLiteral("fetchNoteContent"), QStringLiteral("saveNoteFile"),
              QStringLiteral("createNewNote")}) {
            for (const QString& path : paths) {
                QTest::addRow("%s %s", qPrintable(operation), qPrintable(path))
                    << operation << path;
            }
        }
    }

    void notePathRefused() {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        // With this answer ready, a request that did go out would come back as a success and fail
        // the test.
        answerWith(200);
        // The server counts over the whole run, so the count is compared with the one before the
        // call and not with zero.
        const int connections = server_.connections;
        const Outcome outcome = call(api(), operation, path);
        QVERIFY(!outcome.success);
        QVERIFY(!outcome.unauthorized);
        // The refused path stands in the error as it was given; for the null path the text ends
        // after the colon and blank.
        QCOMPARE(outcome.error,
                 errorStart(operation) + QStringLiteral("Invalid note path: ") + path);
        // Shows that something does not happen: nothing connects within this time.
        QTest::qWait(10);
        QCOMPARE(server_.connections, connections);
    }

    // A certificate that nobody vouches for fails the handshake; nothing is sent.
    void untrustedCertificate() {
        auto tls = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // The server presents this certificate to the client, which finds no authority behind it.
        configuration.setLocalCertificate(QSslCertificate(QByteArray(kTestCertificatePem)));
        configuration.setPrivateKey(QSslKey(QByteArray(kTestPrivateKeyPem), QSsl::Rsa));
        // Concerns the server's side alone: it asks the client for no certificate. The client's
        // check of the server is what the test is about and stays as it is.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(configuration);
        // The loopback server takes over the TLS server, so tls is empty from here on.
        LoopbackServer server(std::move(tls));
        QVERIFY(server.listen());

        const Outcome outcome = call(ApiService(&network_, server.baseUrl(QStringLiteral("https"))),
                                     QStringLiteral("fetchConversations"));
        const QString handshake =
            QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted");
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.error, QStringLiteral("Error fetching conversations: ") + handshake);
        // The client connected, but the handshake ended before any HTTP was sent, so the
        // credentials did not leave the client.
        QVERIFY(server.requests.isEmpty());

        // This clock moves only by hand and is left standing, so the sign-in's time limit cannot
        // be what ends the attempt.
        ManualClock clock;
        const AuthResult login =
            QCoro::waitFor(AuthService(&network_, server.baseUrl(QStringLiteral("https")), &clock)
                               .attemptLogin(kUser, kPassword));
        QVERIFY(!login.success);
        QCOMPARE(login.errorMessage, QStringLiteral("Login failed: ") + handshake);
        QVERIFY(server.requests.isEmpty());
    }

    // A redirect to another origin is not followed, so the credentials stay with the service.
    void redirectToAnotherOrigin() {
        // Same scheme and host, but another port, which makes it another origin.
        LoopbackServer elsewhere;
        QVERIFY(elsewhere.listen());
        // A readable list, so a redirect that was followed would not be hidden by an unreadable
        // answer.
        elsewhere.answer.body = "[]";
        answerWith(302);
        // Set after answerWith(), which resets the extra headers.
        server_.answer.extraHeaders = {
            {"Location", (elsewhere.baseUrl() + QStringLiteral("/conversations")).toLatin1()}};

        const Outcome outcome = call(api(), QStringLiteral("fetchConversations"));
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.error, QStringLiteral("Error fetching conversations: Insecure redirect"));
        QCOMPARE(server_.requests.size(), 1);
        // Counts connections and not requests: the client must not even open one to the other
        // origin.
        QCOMPARE(elsewhere.connections, 0);
    }

    // Signing in accepts 200 alone. A 401 has its own wording, meant for the person signing in,
    // and other statuses are reported by number, 201 included.
    void login_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");

        QTest::newRow("accepted") << 200 << true << QString();
        QTest::newRow("refused") << 401 << false << "Invalid username or password";
        QTest::newRow("server error") << 500 << false << "Login failed: 500";
        QTest::newRow("created") << 201 << false << "Login failed: 201";
    }

    // An attempt is a plain read of the conversations with the credentials in the header, and its
    // status decides. The checks cover both the result and the request that was sent.
    void login() {
        QFETCH(int, status);
        QFETCH(bool, success);
        QFETCH(QString, error);
        answerWith(status, "application/json", "[]");
        ManualClock clock;
        // Together with the password this puts characters outside ASCII on both sides of the colon
        // in the header.
        const QString username = QString::fromUtf8("José");
        const AuthResult result = QCoro::waitFor(
            AuthService(&network_, server_.baseUrl(), &clock).attemptLogin(username, kPassword));

        QCOMPARE(result.success, success);
        // The name and password come back only with a success; a failed attempt must leave both
        // unset.
        QCOMPARE(result.username, success ? std::optional(username) : std::nullopt);
        QCOMPARE(result.password, success ? std::optional(kPassword) : std::nullopt);
        QCOMPARE(result.errorMessage, error.isNull() ? std::nullopt : std::optional(error));
        // The time limit's timer has to be gone once the answer is in, whatever the status was.
        QCOMPARE(clock.activeTimerCount(), 0);

        QCOMPARE(server_.requests.size(), 1);
        const RecordedRequest& request = server_.requests.first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/conversations"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // "José:s3crét-päss" as UTF-8 bytes.
        QCOMPARE(request.headers.value("authorization"),
                 "Basic " + QByteArray("Jos\xc3\xa9:s3cr\xc3\xa9t-p\xc3\xa4ss").toBase64());
    }

    // Compares with literal texts, because the other tests build their expected header with this
    // same function and would miss an error in it.
    void authorizationHeader() {
        QCOMPARE(AuthService::basicAuthorization(QStringLiteral("Aladdin"),
                                                 QStringLiteral("open sesame")),
                 QStringLiteral("Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="));
        // "a:b" is the three bytes 61 3a 62, which fill four Base64 characters without padding.
        // The 19 bytes above leave one over, hence the "==".
        QCOMPARE(AuthService::basicAuthorization(QStringLiteral("a"), QStringLiteral("b")),
                 QStringLiteral("Basic YTpi"));
    }

    void loginConnectionRefused() {
        ManualClock clock;
        const AuthResult result = QCoro::waitFor(
            AuthService(&network_, refusedPortUrl(), &clock).attemptLogin(kUser, kPassword));
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage, QStringLiteral("Login failed: Connection refused"));
        // A failure on the way hands back no password either.
        QCOMPARE(result.password, std::nullopt);
    }

    // The wait is the program's own ten seconds, moved by hand.
    void loginWaitsTenSeconds() {
        answerWith(200);
        // Set after answerWith(), which would undo it. The server takes the request and does not
        // answer, so only the time limit can end the attempt.
        server_.answer.silent = true;
        ManualClock clock;
        auto task =
            AuthService(&network_, server_.baseUrl(), &clock).attemptLogin(kUser, kPassword);
        // The clock may move only after the request has arrived, so that the wait being measured
        // has begun.
        QTRY_COMPARE(server_.requests.size(), 1);

        // One millisecond short of the limit.
        clock.advance(9999ms);
        // Shows that something does not happen: the attempt does not end before its deadline.
        QTest::qWait(20);
        QVERIFY(!task.isReady());

        // Brings the total to exactly 10000 ms, the moment at which the attempt must give up.
        clock.advance(1ms);
        const AuthResult result = QCoro::waitFor(task);
        QVERIFY(!result.success);
        QCOMPARE(result.errorMessage,
                 QStringLiteral("Login failed: the service did not answer within 10 seconds"));
        // No timer may be left behind after the limit has been reached, either.
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // Without a URL both variants do nothing except log a line. The one that returns failures
    // gives nullopt, so the missing URL does not count as a failed report.
    void timezoneWithoutServerUrl() {
        answerWith(200);
        // The URL is static and stays as set after the test, so each of the time zone tests sets
        // its own before the first report.
        TimezoneService::setServerUrl(std::nullopt);
        const HttpHeaders headers = AuthService::authHeaders(QStringLiteral("nobody"), kPassword);
        QCoro::waitFor(TimezoneService::updateTimezoneOnServer(
            &network_, QStringLiteral("nobody"), QStringLiteral("Europe/Paris"), headers));
        QCOMPARE(QCoro::waitFor(TimezoneService::updateTimezoneOnServerWithAuth(
                     &network_, QStringLiteral("nobody"), QStringLiteral("Europe/Paris"), headers)),
                 std::nullopt);
        QVERIFY(server_.requests.isEmpty());
        // A report that was not sent must not be remembered, or a later one for the same zone
        // would be skipped.
        QCOMPARE(TimezoneService::lastReportedTimezone(QStringLiteral("nobody")), std::nullopt);
        QVERIFY(AppLogger::getRecentLogs().contains(
            QStringLiteral("TimezoneService not initialized with server URL")));
    }

    // One report per user and zone once the service accepted it, whichever variant sends it.
    void timezoneReportedOncePerUser() {
        answerWith(200);
        TimezoneService::setServerUrl(server_.baseUrl());
        // The last reported zone is kept per user beyond a single test, so each test uses names of
        // its own.
        const QString user = QStringLiteral("once");
        const HttpHeaders headers = AuthService::authHeaders(user, kPassword);

        QCoro::waitFor(TimezoneService::updateTimezoneOnServer(
            &network_, user, QStringLiteral("Europe/Paris"), headers));
        // The first report goes out; its acceptance is what makes the later ones for this zone
        // unnecessary.
        QCOMPARE(server_.requests.size(), 1);
        const RecordedRequest& request = server_.requests.first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.target, QByteArray("/user/timezone"));
        QCOMPARE(request.body, QByteArray("{\"timezone\":\"Europe/Paris\"}"));
        QCOMPARE(request.headers.value("content-type"),
                 QByteArray("application/json; charset=utf-8"));
        QCOMPARE(request.headers.value("authorization"),
                 AuthService::basicAuthorization(user, kPassword).toLatin1());
        QCOMPARE(TimezoneService::lastReportedTimezone(user), QStringLiteral("Europe/Paris"));

        // The zone is already known for this user, so neither this variant nor the next one sends
        // anything.
        QCoro::waitFor(TimezoneService::updateTimezoneOnServer(
            &network_, user, QStringLiteral("Europe/Paris"), headers));
        // Here nullopt means that there was nothing to do, which counts as no failure.
        QCOMPARE(QCoro::waitFor(TimezoneService::updateTimezoneOnServerWithAuth(
                     &network_, user, QStringLiteral("Europe/Paris"), headers)),
                 std::nullopt);
        QCOMPARE(server_.requests.size(), 1);

        // Another user on the same run still reports the same zone.
        const QString other = QStringLiteral("other");
        QCoro::waitFor(TimezoneService::updateTimezoneOnServer(
            &network_, other, QStringLiteral("Europe/Paris"), headers));
        QCOMPARE(server_.requests.size(), 2);

        // A travelling laptop reports its new zone.
        QCOMPARE(QCoro::waitFor(TimezoneService::updateTimezoneOnServerWithAuth(
                     &network_, user, QStringLiteral("Asia/Tokyo"), headers)),
                 std::nullopt);
        // One report each for the first user in Paris, the other user in Paris and the first user
        // in Tokyo.
        QCOMPARE(server_.requests.size(), 3);
        QCOMPARE(TimezoneService::lastReportedTimezone(user), QStringLiteral("Asia/Tokyo"));
        // The first user's move leaves the other user's record as it was.
        QCOMPARE(TimezoneService::lastReportedTimezone(other), QStringLiteral("Europe/Paris"));
    }

    // The failure column is what the variant with a return value must hand on: status and body,
    // the wording for 401, or the network's reason.
    void timezoneFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("failure");

        QTest::newRow("500") << 500 << QByteArray("boom") << false
                             << "Failed to update timezone: 500 boom";
        QTest::newRow("401") << 401 << QByteArray() << false << "Authentication expired";
        // The status 0 is not served: this row points the service at a port where nothing listens.
        QTest::newRow("refused") << 0 << QByteArray() << true << "Connection refused";
    }

    // A failed report changes nothing, so the next message reports again; only the send path's
    // variant hands the failure on.
    void timezoneFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        answerWith(status, {}, body);
        TimezoneService::setServerUrl(refused ? refusedPortUrl() : server_.baseUrl());
        // A user for each row, such as "failing-500", so that no record is carried from one row to
        // the next.
        const QString user = QStringLiteral("failing-") + QTest::currentDataTag();
        const HttpHeaders headers = AuthService::authHeaders(user, kPassword);

        QCoro::waitFor(TimezoneService::updateTimezoneOnServer(
            &network_, user, QStringLiteral("Europe/Paris"), headers));
        // A missing failure becomes an empty text, which no row expects, so it fails the
        // comparison.
        QTEST(QCoro::waitFor(TimezoneService::updateTimezoneOnServerWithAuth(
                                 &network_, user, QStringLiteral("Europe/Paris"), headers))
                  .value_or(QString()),
              "failure");
        // Two requests, because the first report failed and was not remembered, so the second had
        // to be sent. In the refused row neither reaches this server.
        QCOMPARE(server_.requests.size(), refused ? 0 : 2);
        QCOMPARE(TimezoneService::lastReportedTimezone(user), std::nullopt);
    }

    // The caller passes no zone here; the service has to find the system's own and report it under
    // the user's name.
    void initializeTimezoneReportsTheSystemZone() {
        answerWith(200);
        TimezoneService::setServerUrl(server_.baseUrl());
        const QString user = QStringLiteral("initial");
        // Optional, so it is checked before the lines below dereference it.
        const auto zone = TimezoneService::localTimezoneName();
        QVERIFY(zone);
        // Both sides read the zone of the machine that runs the test, so no particular zone is
        // assumed.
        QCOMPARE(*zone, QString::fromUtf8(QTimeZone::systemTimeZoneId()));

        QCoro::waitFor(TimezoneService::initializeTimezone(
            &network_, user, AuthService::authHeaders(user, kPassword)));
        QCOMPARE(server_.requests.size(), 1);
        QCOMPARE(server_.requests.first().body,
                 QByteArray("{\"timezone\":\"") + zone->toUtf8() + QByteArray("\"}"));
        QCOMPARE(TimezoneService::lastReportedTimezone(user), zone);
    }

    // Runs last: nothing above wrote the password, plain or encoded, into the log.
    void logCarriesNoPassword() {
        QFile log(*AppLogger::getLogFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // Makes the checks below mean something: an empty log, or one from elsewhere, would hold
        // no password either.
        QVERIFY(text.contains(QStringLiteral("Error fetching conversations")));
        QVERIFY(!text.contains(kPassword));
        // Cuts off the six characters of "Basic ", so that the encoded credentials are also found
        // where they stand without the scheme.
        QVERIFY(!text.contains(AuthService::basicAuthorization(kUser, kPassword).mid(6)));
    }
};

// Starts the tests with a QCoreApplication, which provides the event loop the sockets need without
// requiring a display.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
