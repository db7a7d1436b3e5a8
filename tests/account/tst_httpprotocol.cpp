// Tests of the account reply parsers without a network: enciphered reply bodies through parseJsonReplyBody, then
// each operation's parser, with the result codes and texts the client hands back.
#include "account/httpprotocol.h"

#include "common/corefixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// What the caller's error text holds before a parse: a parser that sets no text leaves it so.
const QString kBefore = QStringLiteral("(before)");

// Gives count consecutive byte values starting at first, in Base64: 16 from 'a' encodes
// abcdefghijklmnop. Different starts for the four keys make a mix-up of members show, and a count
// of 0 gives an empty text.
QByteArray base64Bytes(int count, char first)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += char(first + i);
    return bytes.toBase64();
}

// A sign-in reply with ret 0 and every member, with the members of changes put in or replaced.
QByteArray signedInReply(const QJsonObject &changes = QJsonObject())
{
    // append1 carries 40 bytes for a field of 32 and append4 carries 20 for a field of 16, so that
    // cutting to size can be tested. append2 and append3 fill their 16 bytes exactly.
    QJsonObject reply {{QStringLiteral("ret"), 0},
                       {QStringLiteral("sessionid"), QStringLiteral("S-1")},
                       {QStringLiteral("nickname"), QStringLiteral("Nick")},
                       {QStringLiteral("email"), QStringLiteral("a@b.c")},
                       {QStringLiteral("clinic"), QStringLiteral("C1")},
                       {QStringLiteral("append1"), QString::fromLatin1(base64Bytes(40, 'A'))},
                       {QStringLiteral("append2"), QString::fromLatin1(base64Bytes(16, 'a'))},
                       {QStringLiteral("append3"), QString::fromLatin1(base64Bytes(16, '0'))},
                       {QStringLiteral("append4"), QString::fromLatin1(base64Bytes(20, 'K'))}};
    // insert() replaces a value already there, so a test can spoil one member and keep the rest of
    // the reply valid.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        reply.insert(it.key(), it.value());
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The reply body as the server sends it: the text enciphered under the body key, zero-padded.
QByteArray replyBody(const QByteArray &text)
{
    // The cipher works in place, hence the copy. Padding fills the last block of 16: a text of 36
    // bytes becomes a body of 48.
    QByteArray body = text;
    encryptHttpData(body);
    return body;
}

// The members read at sign-in are dropped here, as signedInMembers checks them; replies() needs
// only the code and the error text.
int parseWith(const QString &operation, const QJsonDocument &doc, QString &error)
{
    LoginReply login;
    if (operation == QLatin1String("login"))
        return parseLoginReply(doc, login, error);
    if (operation == QLatin1String("keepalive"))
        return parseKeepAliveReply(doc, error);
    if (operation == QLatin1String("register"))
        return parseRegisterReply(doc, error);
    if (operation == QLatin1String("reset"))
        return parseResetPasswordReply(doc, error);
    if (operation == QLatin1String("update"))
        return parseUpdateUserReply(doc, error);
    if (operation == QLatin1String("password"))
        return parseUpdatePasswordReply(doc, error);
    // No row expects this value, so a misspelt operation name fails its comparison instead of
    // passing unnoticed.
    return -100;
}

} // namespace

// A reply passes two stages. parseJsonReplyBody deciphers the body and gives 0 or a negative code,
// then the operation's parser turns "ret" into a result and a text. Tests about members or keys
// alone skip the first stage and hand plain JSON to parseLoginReply.
class tst_HttpProtocol : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void signedInMembers();
    void signedInTextMembersOfOtherTypes();
    void keysShorterThanTheirFields_data();
    void keysShorterThanTheirFields();
    void replyBodyPaddingAndGarbage_data();
    void replyBodyPaddingAndGarbage();
};

void tst_HttpProtocol::replies_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("text");      // the deciphered reply body
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");        // kBefore: the caller's text left as it was

    // The length of 12 takes in the literal's closing zero byte: two control bytes, nine
    // characters and the zero.
    const QByteArray garbage = QByteArray("\x01\x02 not json", 12);
    const QString unreadable = QStringLiteral("通信错误");
    const QStringList operations {QStringLiteral("login"),  QStringLiteral("keepalive"), QStringLiteral("register"),
                                  QStringLiteral("reset"), QStringLiteral("update"),    QStringLiteral("password")};
    // For every operation: an unreadable body, and replies that are no object or have no "ret".
    for (const QString &op : operations) {
        const QByteArray name = op.toLatin1();
        // Here -4 and its text come from parseJsonReplyBody; the operation's parser is not
        // reached, so the outcome is the same for each operation.
        QTest::addRow("%s: malformed JSON", name.constData()) << op << QByteArray("{\"ret\":0,") << -4 << unreadable;
        QTest::addRow("%s: not JSON", name.constData()) << op << garbage << -4 << unreadable;
        QTest::addRow("%s: empty body", name.constData()) << op << QByteArray() << -4 << unreadable;
        // Valid JSON passes the first stage, and the operation's parser then returns -1 without
        // setting a text. A caller that shows the text must be ready for its old content.
        QTest::addRow("%s: array", name.constData()) << op << QByteArray("[0]") << -1 << kBefore;
        QTest::addRow("%s: no ret", name.constData()) << op << QByteArray("{\"sessionid\":\"S\"}") << -1 << kBefore;
        // Member names are case-sensitive, so "Ret" counts as missing.
        QTest::addRow("%s: ret misspelt", name.constData()) << op << QByteArray("{\"Ret\":0}") << -1 << kBefore;
    }

    // Sign-in.
    QTest::newRow("login: signed in") << "login" << signedInReply() << 0 << kBefore;
    // A ret of 1 asks for the next step and is no failure: it is handed back without a text and
    // needs no other members.
    QTest::newRow("login: SMS code needed") << "login" << QByteArray("{\"ret\":1}") << 1 << kBefore;
    QTest::newRow("login: 42") << "login" << QByteArray("{\"ret\":42}") << 42 << "用户名不存在，请先注册";
    // 43 and 44 share one text but keep their own result codes, so the caller can still tell them
    // apart.
    QTest::newRow("login: 43") << "login" << QByteArray("{\"ret\":43}") << 43 << "用户密码错误!";
    QTest::newRow("login: 44") << "login" << QByteArray("{\"ret\":44}") << 44 << "用户密码错误!";
    // A code without a text of its own comes back unchanged and is written into the general
    // message, negative ones included.
    QTest::newRow("login: other code") << "login" << QByteArray("{\"ret\":7}") << 7 << "登录失败, 错误码: 7!";
    QTest::newRow("login: negative code") << "login" << QByteArray("{\"ret\":-3}") << -3 << "登录失败, 错误码: -3!";
    // The type of ret is read leniently: the text "42" and the number 43.0 act like plain 42 and
    // 43.
    QTest::newRow("login: ret as text") << "login" << QByteArray("{\"ret\":\"42\"}") << 42 << "用户名不存在，请先注册";
    QTest::newRow("login: ret as fraction") << "login" << QByteArray("{\"ret\":43.0}") << 43 << "用户密码错误!";
    // This reply lacks the keys as well, so the text also shows that the session ID is checked
    // first.
    QTest::newRow("login: no sessionid") << "login" << QByteArray("{\"ret\":0,\"nickname\":\"N\"}") << -1
                                         << "登录 session ID 不正确!";
    // A ret that reads as no number counts as 0; the reply still needs its members.
    QTest::newRow("login: ret not a number") << "login" << QByteArray("{\"ret\":\"ok\"}") << -1
                                             << "登录 session ID 不正确!";
    QTest::newRow("login: ret null") << "login" << QByteArray("{\"ret\":null}") << -1 << "登录 session ID 不正确!";
    // Files are never enciphered under a missing or short key: the sign-in fails instead.
    QTest::newRow("login: no keys") << "login" << QByteArray("{\"ret\":0,\"sessionid\":\"S\"}") << -1
                                    << "登录密钥不完整!";
    // None of these characters belongs to the Base64 alphabet, so the 16 bytes needed cannot come
    // out of them.
    QTest::newRow("login: key not Base64") << "login" << signedInReply({{QStringLiteral("append2"), "@@@@"}}) << -1
                                           << "登录密钥不完整!";
    // Even read as the text "12" this holds one byte at most, against the 16 needed.
    QTest::newRow("login: key a number") << "login" << signedInReply({{QStringLiteral("append3"), 12}}) << -1
                                         << "登录密钥不完整!";

    // Keep-alive.
    QTest::newRow("keepalive: 0") << "keepalive" << QByteArray("{\"ret\":0}") << 0 << kBefore;
    // As at sign-in, the server's code is handed back unchanged along with its text. Codes are
    // read per operation: 51 means a sign-in elsewhere here, but too many attempts for register
    // and reset.
    QTest::newRow("keepalive: 42") << "keepalive" << QByteArray("{\"ret\":42}") << 42 << "用户名不存在!";
    QTest::newRow("keepalive: 32") << "keepalive" << QByteArray("{\"ret\":32}") << 32 << "网络连接超时!";
    QTest::newRow("keepalive: 51") << "keepalive" << QByteArray("{\"ret\":51}") << 51 << "账号已在别处登陆!";
    QTest::newRow("keepalive: other") << "keepalive" << QByteArray("{\"ret\":9}") << 9 << "Keepalive失败, 错误码: 9!";
    QTest::newRow("keepalive: ret as text") << "keepalive" << QByteArray("{\"ret\":\"51\"}") << 51
                                            << "账号已在别处登陆!";
    // Members the parser does not know are ignored, whatever their type.
    QTest::newRow("keepalive: extra members") << "keepalive" << QByteArray("{\"ret\":0,\"x\":[1,{}]}") << 0 << kBefore;

    // Registration and password reset share the SMS codes.
    QTest::newRow("register: 0") << "register" << QByteArray("{\"ret\":0}") << 0 << kBefore;
    // From here on each refusal comes back as -1, and the server's code survives only in the text.
    // 43 means a name already taken for register, while reset has no text of its own for it.
    QTest::newRow("register: 43") << "register" << QByteArray("{\"ret\":43}") << -1
                                  << "该用户已经被注册，请使用其他名称!";
    QTest::newRow("register: other") << "register" << QByteArray("{\"ret\":42}") << -1 << "注册失败，错误码: 42!";
    QTest::newRow("reset: 0") << "reset" << QByteArray("{\"ret\":0}") << 0 << kBefore;
    QTest::newRow("reset: 42") << "reset" << QByteArray("{\"ret\":42}") << -1 << "该用户不存在!";
    QTest::newRow("reset: other") << "reset" << QByteArray("{\"ret\":43}") << -1 << "修改密码失败，错误码: 43!";
    // Both parsers must give the same text for each of these codes, so the table is run once per
    // operation, which makes eight rows.
    const std::pair<int, const char *> smsCodes[] = {
        {50, "短信验证码错误!"},
        {51, "似乎短时间内尝试次数过多，请稍后尝试"},
        {52, "错误的手机号码"},
        {53, "获取短信验证码错误!"}};
    for (const auto &code : smsCodes) {
        const QByteArray reply = "{\"ret\":" + QByteArray::number(code.first) + "}";
        for (const char *op : {"register", "reset"})
            QTest::addRow("%s: %d", op, code.first)
                << QString::fromLatin1(op) << reply << -1 << QString::fromUtf8(code.second);
    }

    // Account update and password change; the SMS codes mean nothing there.
    QTest::newRow("update: 0") << "update" << QByteArray("{\"ret\":0}") << 0 << kBefore;
    QTest::newRow("update: 42") << "update" << QByteArray("{\"ret\":42}") << -1 << "该用户不存在!";
    // 50 means a wrong SMS code for register and reset; here it falls through to the general
    // message with its number.
    QTest::newRow("update: 50") << "update" << QByteArray("{\"ret\":50}") << -1 << "修改失败，错误码: 50!";
    QTest::newRow("update: other") << "update" << QByteArray("{\"ret\":1}") << -1 << "修改失败，错误码: 1!";
    QTest::newRow("password: 0") << "password" << QByteArray("{\"ret\":0}") << 0 << kBefore;
    QTest::newRow("password: 42") << "password" << QByteArray("{\"ret\":42}") << -1 << "该用户不存在!";
    // 52 has its own meaning here, a wrong old password, where registration and reset take it for
    // a bad phone number. The codes must therefore not be moved into one common table.
    QTest::newRow("password: 52") << "password" << QByteArray("{\"ret\":52}") << -1 << "旧密码不正确";
    QTest::newRow("password: 51") << "password" << QByteArray("{\"ret\":51}") << -1 << "修改密码失败，错误码: 51!";
    QTest::newRow("password: ret as text") << "password" << QByteArray("{\"ret\":\"52\"}") << -1 << "旧密码不正确";
}

void tst_HttpProtocol::replies()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, error);

    QString errorText = kBefore;
    QJsonDocument doc;
    const int parsed = parseJsonReplyBody(replyBody(text), doc, errorText);
    // The operation's parser runs only on a body that could be read. One error text goes through
    // both stages, so a text set by either of them shows up in the comparison.
    const int got = parsed < 0 ? parsed : parseWith(operation, doc, errorText);
    QCOMPARE(got, result);
    QCOMPARE(errorText, error);
    // An unreadable body must leave the document null, with nothing half-parsed in it.
    if (parsed < 0)
        QVERIFY(doc.isNull());
}

void tst_HttpProtocol::signedInMembers()
{
    QJsonDocument doc;
    QString error = kBefore;
    // signedInReply has no notice of its own, so it is added here. Its Chinese text also shows
    // that UTF-8 survives enciphering and deciphering.
    const QByteArray noticed = signedInReply({{QStringLiteral("notify"), QStringLiteral("维护通知")}});
    QCOMPARE(parseJsonReplyBody(replyBody(noticed), doc, error), 0);
    LoginReply out;
    QCOMPARE(parseLoginReply(doc, out, error), 0);
    QCOMPARE(error, kBefore);
    QVERIFY(out.hasRet);
    QCOMPARE(out.ret, 0);
    QCOMPARE(out.sessionid, QStringLiteral("S-1"));
    QCOMPARE(out.nickname, QStringLiteral("Nick"));
    QCOMPARE(out.email, QStringLiteral("a@b.c"));
    QCOMPARE(out.clinic, QStringLiteral("C1"));
    QVERIFY(out.hasNotify);
    QCOMPARE(out.notify, QStringLiteral("维护通知"));
    // At most the field's size of each decoded key.
    QCOMPARE(out.fileKey, QByteArray::fromBase64(base64Bytes(40, 'A')).left(32));
    QCOMPARE(out.fileIv, QByteArray("abcdefghijklmnop"));
    QCOMPARE(out.fileKey2, QByteArray::fromBase64(base64Bytes(16, '0')));
    // append4 decodes to 20 bytes, from K to ^; the field keeps the first 16, K to Z.
    QCOMPARE(out.fileIv2, QByteArray("KLMNOPQRSTUVWXYZ"));

    // An empty notice is still a notice; none at all is none.
    const QByteArray emptyNotice = signedInReply({{QStringLiteral("notify"), QString()}});
    // The same out is passed to each parse from here on, so that values left over from the reply
    // before would be noticed.
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson(emptyNotice), out, error), 0);
    QVERIFY(out.hasNotify);
    QVERIFY(out.notify.isEmpty());
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson(signedInReply()), out, error), 0);
    // hasNotify was true after the reply before, so false here shows that the parser resets it.
    QVERIFY(!out.hasNotify);

    // A refusal fills nothing of an earlier reply.
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson("{\"ret\":43}"), out, error), 43);
    // The session ID and the keys of the earlier sign-in must be gone, or a caller could go on
    // working with them after a refusal.
    QVERIFY(out.sessionid.isEmpty() && out.fileKey.isEmpty());
    QCOMPARE(out.ret, 43);
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson("{}"), out, error), -1);
    // hasRet tells a reply without "ret" from one whose ret is 0.
    QVERIFY(!out.hasRet);
}

void tst_HttpProtocol::signedInTextMembersOfOtherTypes()
{
    // Text members are read through a variant: a number arrives as its decimal text, a missing one as empty.
    const QByteArray reply = "{\"ret\":0,\"sessionid\":12345,\"nickname\":7,\"append1\":\"" + base64Bytes(32, 'A')
        + "\",\"append2\":\"" + base64Bytes(16, 'a') + "\",\"append3\":\"" + base64Bytes(16, 'b')
        + "\",\"append4\":\"" + base64Bytes(16, 'c') + "\"}";
    LoginReply out;
    QString error = kBefore;
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson(reply), out, error), 0);
    QCOMPARE(out.sessionid, QStringLiteral("12345"));
    QCOMPARE(out.nickname, QStringLiteral("7"));
    // Missing details such as email and clinic do not fail the sign-in; a missing session ID or
    // key does.
    QVERIFY(out.email.isEmpty());
    QVERIFY(out.clinic.isEmpty());
    QCOMPARE(error, kBefore);
}

void tst_HttpProtocol::keysShorterThanTheirFields_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<int>("bytes");
    // Each row shortens one key. 31 of 32 and 15 of 16 are the longest lengths still refused, and
    // 0 stands for a member that is present but empty.
    QTest::newRow("append1 16 of 32") << QByteArray("append1") << 16;
    QTest::newRow("append1 31 of 32") << QByteArray("append1") << 31;
    QTest::newRow("append2 8 of 16") << QByteArray("append2") << 8;
    QTest::newRow("append3 15 of 16") << QByteArray("append3") << 15;
    QTest::newRow("append4 empty") << QByteArray("append4") << 0;
}

void tst_HttpProtocol::keysShorterThanTheirFields()
{
    QFETCH(QByteArray, member);
    QFETCH(int, bytes);
    // The other three keys keep their full length, so the failure can come only from the member
    // named in the row.
    const QByteArray reply =
        signedInReply({{QString::fromLatin1(member), QString::fromLatin1(base64Bytes(bytes, 'x'))}});
    LoginReply out;
    QString error = kBefore;
    // The server reported success with ret 0, yet the result is -1: a short key is neither padded
    // nor accepted as it is.
    QCOMPARE(parseLoginReply(QJsonDocument::fromJson(reply), out, error), -1);
    QCOMPARE(error, QStringLiteral("登录密钥不完整!"));
}

void tst_HttpProtocol::replyBodyPaddingAndGarbage_data()
{
    QTest::addColumn<QByteArray>("body");     // as received, before deciphering
    QTest::addColumn<int>("result");
    // 36 bytes of text, so the body takes three blocks of 16 with 12 bytes of padding.
    const QByteArray text("{\"ret\":51,\"note\":\"0123456789abcdef\"}");
    const QByteArray object = replyBody(text);
    // The rows below cut and extend the body at block borders and rely on this size.
    QCOMPARE(object.size(), 48);
    QTest::newRow("padded object") << object << 0;
    // The first two blocks hold 32 of the 36 characters. The closing quote and brace are lost, so
    // the text is no longer valid JSON.
    QTest::newRow("last block cut off") << object.left(32) << -4;
    // 51 bytes hold three whole blocks and 3 spare bytes; the spare ones do not spoil the reply.
    QTest::newRow("trailing partial block") << object + "xyz" << 0;
    // There is no fallback to plain text: the body is deciphered regardless, which turns readable
    // JSON into garbage.
    QTest::newRow("unenciphered JSON") << text << -4;
    QTest::newRow("empty") << QByteArray() << -4;
}

void tst_HttpProtocol::replyBodyPaddingAndGarbage()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QJsonDocument doc;
    QString error = kBefore;
    QCOMPARE(parseJsonReplyBody(body, doc, error), result);
    if (result == 0) {
        QCOMPARE(error, kBefore);
        // A result of 0 says only that some JSON was read; getting 51 out of the document shows
        // that its content came through intact.
        QCOMPARE(parseKeepAliveReply(doc, error), 51);
        QCOMPARE(error, QStringLiteral("账号已在别处登陆!"));
    } else {
        QCOMPARE(error, QStringLiteral("通信错误"));
        QVERIFY(doc.isNull());
    }
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_HttpProtocol>(argc, argv);
}

#include "tst_httpprotocol.moc"
