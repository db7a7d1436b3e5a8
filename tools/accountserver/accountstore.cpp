/*
 * Keeps the accounts in memory by user name and reads and writes them as one JSON file. load also
 * sets the path that save writes to, so it has to run first. Adding an account, setting a password
 * or editing through the pointer from find changes memory only, until save is called. Passwords
 * arrive as MD5 hex text and are kept as salted SHA-256 digests.
 */
#include "accountstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// Sizes in bytes of append1 to append4. They serve both to create keys and to check them on load,
// so changing one makes existing files count as damaged.
const int kKeySizes[4] = {32, 16, 16, 16};

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Lowercasing makes both spellings of the same hex digest match. The order of salt and text must
// stay, or stored digests stop matching.
QByteArray digestOf(const QByteArray &salt, const QString &md5Hex)
{
    return QCryptographicHash::hash(salt + md5Hex.toLower().toLatin1(), QCryptographicHash::Sha256);
}

} // namespace

bool AccountStore::load(const QString &path, QString &error)
{
    // Set before the file is looked for, so a first start without a file gives an empty store that
    // save can still write.
    m_path = path;
    m_accounts.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("%1 is not an accounts file").arg(path);
        return false;
    }
    const QJsonArray list = doc.object().value(QStringLiteral("accounts")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject obj = value.toObject();
        ServerAccount account;
        account.userName = obj.value(QStringLiteral("user_name")).toString();
        account.nickname = obj.value(QStringLiteral("nickname")).toString();
        account.email = obj.value(QStringLiteral("email")).toString();
        account.clinic = obj.value(QStringLiteral("clinic")).toString();
        account.salt = QByteArray::fromHex(obj.value(QStringLiteral("salt")).toString().toLatin1());
        account.pwdDigest = QByteArray::fromHex(obj.value(QStringLiteral("pwd_digest")).toString().toLatin1());
        // fromHex skips characters that are not hex digits, so damaged text shows up as a wrong
        // length. The salt takes 32 digits in the file, the digest 64.
        bool valid = !account.userName.isEmpty() && account.salt.size() == 16 && account.pwdDigest.size() == 32;
        for (int i = 0; i < 4; ++i) {
            account.keys[i] = QByteArray::fromBase64(
                obj.value(QStringLiteral("append%1").arg(i + 1)).toString().toLatin1());
            valid = valid && account.keys[i].size() == kKeySizes[i];
        }
        // One bad entry fails the whole load.
        if (!valid) {
            error = QStringLiteral("%1: damaged account entry").arg(path);
            return false;
        }
        m_accounts.insert(account.userName, account);
    }
    return true;
}

bool AccountStore::save() const
{
    QJsonArray list;
    for (const ServerAccount &account : m_accounts) {
        QJsonObject obj;
        obj.insert(QStringLiteral("user_name"), account.userName);
        obj.insert(QStringLiteral("nickname"), account.nickname);
        obj.insert(QStringLiteral("email"), account.email);
        obj.insert(QStringLiteral("clinic"), account.clinic);
        obj.insert(QStringLiteral("salt"), QString::fromLatin1(account.salt.toHex()));
        obj.insert(QStringLiteral("pwd_digest"), QString::fromLatin1(account.pwdDigest.toHex()));
        for (int i = 0; i < 4; ++i)
            obj.insert(QStringLiteral("append%1").arg(i + 1), QString::fromLatin1(account.keys[i].toBase64()));
        list.append(obj);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("accounts"), list);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Writes to a temporary file that replaces the old one only on commit, so an early return
    // leaves the previous accounts intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(text) != text.size())
        return false;
    if (!file.commit())
        return false;
    // The file holds keys and password digests, so access is narrowed to its owner.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The pointer leads into the hash and must not be kept across an add or a load; null means an
// unknown user.
ServerAccount *AccountStore::find(const QString &userName)
{
    auto it = m_accounts.find(userName);
    return it == m_accounts.end() ? nullptr : &it.value();
}

bool AccountStore::add(const QString &userName, const QString &md5Hex, const QString &nickname,
                       const QString &email, const QString &clinic)
{
    if (m_accounts.contains(userName))
        return false;
    ServerAccount account;
    account.userName = userName;
    account.nickname = nickname;
    account.email = email;
    account.clinic = clinic;
    setPassword(account, md5Hex);
    for (int i = 0; i < 4; ++i)
        account.keys[i] = randomBytes(kKeySizes[i]);
    m_accounts.insert(userName, account);
    return true;
}

void AccountStore::setPassword(ServerAccount &account, const QString &md5Hex)
{
    // A fresh salt each time, so setting the same password again gives a different digest.
    account.salt = randomBytes(16);
    account.pwdDigest = digestOf(account.salt, md5Hex);
}

bool AccountStore::checkPassword(const ServerAccount &account, const QString &md5Hex)
{
    const QByteArray digest = digestOf(account.salt, md5Hex);
    if (digest.size() != account.pwdDigest.size())
        return false;
    // Collects the differing bits of all bytes instead of stopping at the first mismatch, so the
    // time taken does not show where the digests part.
    unsigned char diff = 0;
    for (int i = 0; i < digest.size(); ++i)
        diff |= uchar(digest[i]) ^ uchar(account.pwdDigest[i]);
    return diff == 0;
}
