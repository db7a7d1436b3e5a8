#include "patients/sqlcipherdriver.h"

#include "patients/sqlcipherresult.h"
#include "platform/platform.h"

#include <QCache>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriverCreator>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtSql/private/qsqldriver_p.h>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const int kDefaultBusyTimeoutMs = 5000;
const int kDefaultRegexpCacheSize = 25;

// SQLCipher 3 key derivation: PBKDF2-HMAC-SHA1 over the file's first 16 bytes (the salt), 32-byte key.
const int kSaltSize = 16;
const int kKdfIterations = 64000;
const int kKeySize = 32;
const int kMaxCachedKeys = 16;

// Keys derived in this process, by salt + SHA-256 of the passphrase. Memory only; never logged.
struct DerivedKeyCache
{
    QMutex mutex;
    QHash<QByteArray, QByteArray> keys;
    int derivations = 0;
};

DerivedKeyCache &derivedKeyCache()
{
    static DerivedKeyCache cache;
    return cache;
}

QByteArray cacheKeyOf(const QByteArray &passphrase, const QByteArray &salt)
{
    return salt + QCryptographicHash::hash(passphrase, QCryptographicHash::Sha256);
}

// The file's salt, or empty for a missing, empty or unreadable file (which then gets a new salt).
QByteArray readSalt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray salt = file.read(kSaltSize);
    return salt.size() == kSaltSize ? salt : QByteArray();
}

// A salt for a new file, from the crypto library's generator (as SQLCipher makes its own); empty on failure.
QByteArray newSalt()
{
    QByteArray salt(kSaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltSize) != 1)
        return QByteArray();
    return salt;
}

void wipe(QByteArray &bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

// PBKDF2-HMAC-SHA1 of the crypto library SQLCipher itself derives with; empty on failure.
QByteArray deriveKey(const QByteArray &passphrase, const QByteArray &salt)
{
    QByteArray key(kKeySize, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(passphrase.constData(), passphrase.size(),
                          reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), kKdfIterations,
                          EVP_sha1(), kKeySize, reinterpret_cast<unsigned char *>(key.data()))
        != 1) {
        wipe(key);
        return QByteArray();
    }
    return key;
}

// Pages a connection keeps decrypted in memory (KiB): enough for the whole file of a large practice, so a
// connection reused from the idle list answers a search without reading and deciphering the file again.
const int kCacheKiB = 65536;
const int kMaxIdleConnections = 4;

// Connections closed in a clean state (no transaction, no statement) stay open here, so that the next open of
// the same file with the same passphrase and options skips keying and keeps the pages already read. One is
// taken again only while the file is the same file, unwritten since (fileIdentity); otherwise it is closed and
// a fresh connection opened. Changes made through other connections are seen as with any SQLite connection.
class IdleConnections
{
public:
    sqlite3 *take(const QByteArray &owner, const QByteArray &identity)
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->owner != owner)
                continue;
            sqlite3 *db = it->db;
            const bool unchanged = !identity.isEmpty() && it->identity == identity;
            m_idle.erase(it);
            if (unchanged)
                return db;
            sqlite3_close_v2(db);
            return nullptr;
        }
        return nullptr;
    }

    // The newest connection of an owner replaces an older one: it is the one that saw the file last.
    void put(const QByteArray &owner, const QByteArray &identity, sqlite3 *db)
    {
        QList<sqlite3 *> closing;
        {
            QMutexLocker lock(&m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end();) {
                if (it->owner == owner) {
                    closing.append(it->db);
                    it = m_idle.erase(it);
                } else {
                    ++it;
                }
            }
            m_idle.append({owner, identity, db});
            while (m_idle.size() > kMaxIdleConnections)
                closing.append(m_idle.takeFirst().db);
        }
        for (sqlite3 *old : closing)
            sqlite3_close_v2(old);
    }

    void closeAll()
    {
        QList<Idle> closing;
        {
            QMutexLocker lock(&m_mutex);
            closing.swap(m_idle);
        }
        for (const Idle &idle : closing)
            sqlite3_close_v2(idle.db);
    }

    int count()
    {
        QMutexLocker lock(&m_mutex);
        return m_idle.size();
    }

private:
    struct Idle
    {
        QByteArray owner;
        QByteArray identity;
        sqlite3 *db;
    };
    QMutex m_mutex;
    QList<Idle> m_idle;
};

IdleConnections &idleConnections()
{
    // Never destroyed: at exit the crypto library may already be gone. closeIdleConnections() closes them.
    static IdleConnections *idle = new IdleConnections;
    return *idle;
}

// Who may take an idle connection: same file path, passphrase and options (never stored, only hashed).
QByteArray ownerOf(const QString &path, const QByteArray &passphrase, const QString &options)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFileInfo(path).absoluteFilePath().toUtf8());
    hash.addData("\0", 1);
    hash.addData(passphrase);
    hash.addData("\0", 1);
    hash.addData(options.toUtf8());
    return hash.result();
}

using RegexpCache = QCache<QString, QRegularExpression>;

// SQL "x REGEXP y" calls regexp(y, x): the pattern comes first.
void regexpFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    auto *cache = static_cast<RegexpCache *>(sqlite3_user_data(context));
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                              sqlite3_value_bytes(argv[0]));
    const QString subject = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])),
                                              sqlite3_value_bytes(argv[1]));
    bool found = false;
    if (QRegularExpression *re = cache->object(pattern)) {
        found = re->match(subject).hasMatch();
    } else {
        auto *fresh = new QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
        if (!fresh->isValid()) {
            const QByteArray message = ("invalid regular expression: " + fresh->errorString()).toUtf8();
            delete fresh;
            sqlite3_result_error(context, message.constData(), message.size());
            return;
        }
        fresh->optimize();
        found = fresh->match(subject).hasMatch();
        cache->insert(pattern, fresh);
    }
    sqlite3_result_int(context, found ? 1 : 0);
}

void destroyRegexpCache(void *cache)
{
    delete static_cast<RegexpCache *>(cache);
}

// A PRAGMA table_info default: a quoted text loses its quotes, as QSQLITE gives it.
QString unquotedDefault(const QString &value)
{
    if (!value.isEmpty() && value.at(0) == QLatin1Char('\'')) {
        const int end = value.lastIndexOf(QLatin1Char('\''));
        if (end > 0)
            return value.mid(1, end - 1);
    }
    return value;
}

// SQLite calls this for every row changed through the connection; the driver hears of it from its event loop.
void updateHook(void *driver, int, const char *, const char *table, sqlite3_int64 rowid)
{
    QMetaObject::invokeMethod(static_cast<QObject *>(driver), "handleNotification", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromUtf8(table)), Q_ARG(qint64, rowid));
}

// "3.4.1" -> 3; 0 when the library answers nothing (a build without the codec).
int cipherMajorVersion(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    int major = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW) {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        if (text)
            major = QByteArray(text).split('.').value(0).toInt();
    }
    sqlite3_finalize(stmt);
    return major;
}

} // namespace

SqlCipherDriver::SqlCipherDriver(QObject *parent)
    : QSqlDriver(*new QSqlDriverPrivate(QSqlDriver::SQLite), parent)
{
}

SqlCipherDriver::~SqlCipherDriver()
{
    close();
}

QString SqlCipherDriver::driverName()
{
    return QStringLiteral("SQLITECIPHER");
}

bool SqlCipherDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case SimpleLocking:
    case LowPrecisionNumbers:
    case FinishQuery:
    case EventNotifications:
        return true;
    // Qt rewrites ":name" into "?" and maps the names itself, repeated names included.
    case NamedPlaceholders:
    case QuerySize:
    case BatchOperations:
    case MultipleResultSets:
    case CancelQuery:
        return false;
    }
    return false;
}

bool SqlCipherDriver::fail(const QString &driverText, int code, QSqlError::ErrorType type)
{
    const QString dbText = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    setLastError(QSqlError(driverText, dbText, type, QString::number(code)));
    return false;
}

bool SqlCipherDriver::open(const QString &db, const QString &, const QString &password, const QString &, int,
                           const QString &connOpts)
{
    if (isOpen())
        close();

    bool regexp = false;
    int regexpCacheSize = kDefaultRegexpCacheSize;
    int busyTimeout = kDefaultBusyTimeoutMs;
    bool readOnly = false;
    const QStringList options = connOpts.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &raw : options) {
        const QString option = raw.trimmed();
        const int eq = option.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? option : option.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : option.mid(eq + 1).trimmed();
        if (key == QLatin1String("QSQLITE_USE_CIPHER")) {
            if (value.compare(QLatin1String("sqlcipher"), Qt::CaseInsensitive) != 0) {
                setLastError(QSqlError(QStringLiteral("Unsupported cipher scheme: %1").arg(value), QString(),
                                       QSqlError::ConnectionError, QString::number(SQLITE_MISUSE)));
                setOpenError(true);
                return false;
            }
        } else if (key == QLatin1String("QSQLITE_ENABLE_REGEXP")) {
            regexp = true;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok && n > 0)
                regexpCacheSize = n;
        } else if (key == QLatin1String("QSQLITE_BUSY_TIMEOUT")) {
            bool ok = false;
            const int n = value.toInt(&ok);
            if (ok && n >= 0)
                busyTimeout = n;
        } else if (key == QLatin1String("QSQLITE_OPEN_READONLY")) {
            readOnly = true;
        } else if (!key.isEmpty()) {
            qWarning() << "SQLITECIPHER: unknown connect option ignored:" << key;
        }
    }

    if (password.isEmpty()) {
        setLastError(QSqlError(QStringLiteral("A passphrase is required; no unencrypted database is opened"),
                               QString(), QSqlError::ConnectionError, QString::number(SQLITE_AUTH)));
        setOpenError(true);
        return false;
    }
    if (db.isEmpty()) {
        setLastError(QSqlError(QStringLiteral("No database file name"), QString(), QSqlError::ConnectionError,
                               QString::number(SQLITE_CANTOPEN)));
        setOpenError(true);
        return false;
    }

    const QByteArray passphrase = password.toUtf8();
    m_path = db;
    m_owner = ownerOf(db, passphrase,
                      QStringLiteral("%1;%2;%3;%4").arg(regexp).arg(regexpCacheSize).arg(busyTimeout).arg(readOnly));
    if (sqlite3 *idle = idleConnections().take(m_owner, Platform::fileIdentity(db))) {
        m_db = idle;
        setOpen(true);
        setOpenError(false);
        return true;
    }

    // A connection is used by one thread at a time (Qt's rule for connections), so SQLite's per-call locking
    // is not needed.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
                      | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(db.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        fail(QStringLiteral("Error opening database"), rc, QSqlError::ConnectionError);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        setOpenError(true);
        return false;
    }

    // Every file is keyed with the raw key, so SQLCipher runs no PBKDF2 of its own: an existing file with the
    // key of its salt, a new one with the key of a new salt followed by that salt, which SQLCipher then writes.
    // The key of a new file is thereby derived once, and its next open finds it in memory.
    QByteArray salt = readSalt(db);
    const bool newFile = salt.isEmpty();
    if (newFile)
        salt = newSalt();
    const QByteArray derived = salt.isEmpty() ? QByteArray() : rawKey(passphrase, salt);
    if (derived.isEmpty()) {
        fail(QStringLiteral("Unable to derive the database key"), SQLITE_AUTH, QSqlError::ConnectionError);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        setOpenError(true);
        return false;
    }
    QByteArray key = "x'" + derived.toHex() + (newFile ? salt.toHex() : QByteArray()) + "'";
    rc = sqlite3_key(m_db, key.constData(), key.size());
    wipe(key);
    const int major = rc == SQLITE_OK ? cipherMajorVersion(m_db) : 0;
    if (rc != SQLITE_OK || major == 0) {
        fail(QStringLiteral("The SQLite library does not encrypt; database not opened"),
             rc == SQLITE_OK ? SQLITE_MISUSE : rc, QSqlError::ConnectionError);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        setOpenError(true);
        return false;
    }
    // Files are written with the version-3 parameters; a newer library must be told so.
    if (major >= 4)
        sqlite3_exec(m_db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, busyTimeout);
    const QByteArray cacheSize = "PRAGMA cache_size = -" + QByteArray::number(kCacheKiB);
    sqlite3_exec(m_db, cacheSize.constData(), nullptr, nullptr, nullptr);

    // The key is checked only when a page is read: read the schema now so a wrong passphrase fails the open.
    rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(QStringLiteral("Unable to read the database: wrong passphrase or not an encrypted database"), rc,
             QSqlError::ConnectionError);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        setOpenError(true);
        return false;
    }

    if (regexp) {
        auto *cache = new RegexpCache(regexpCacheSize);
        rc = sqlite3_create_function_v2(m_db, "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, cache,
                                        regexpFunction, nullptr, nullptr, destroyRegexpCache);
        if (rc != SQLITE_OK) {
            fail(QStringLiteral("Unable to register REGEXP"), rc, QSqlError::ConnectionError);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            setOpenError(true);
            return false;
        }
    }

    setOpen(true);
    setOpenError(false);
    return true;
}

QByteArray SqlCipherDriver::rawKey(const QByteArray &passphrase, const QByteArray &salt)
{
    DerivedKeyCache &cache = derivedKeyCache();
    const QByteArray id = cacheKeyOf(passphrase, salt);
    QMutexLocker lock(&cache.mutex);
    const auto found = cache.keys.constFind(id);
    if (found != cache.keys.constEnd())
        return *found;
    const QByteArray key = deriveKey(passphrase, salt);
    if (key.isEmpty())
        return key;
    ++cache.derivations;
    if (cache.keys.size() >= kMaxCachedKeys) {
        for (QByteArray &old : cache.keys)
            wipe(old);
        cache.keys.clear();
    }
    cache.keys.insert(id, key);
    return key;
}

int SqlCipherDriver::keyDerivationCount()
{
    DerivedKeyCache &cache = derivedKeyCache();
    QMutexLocker lock(&cache.mutex);
    return cache.derivations;
}

void SqlCipherDriver::close()
{
    const QList<SqlCipherResult *> results = m_results;
    for (SqlCipherResult *result : results)
        result->finalize();
    if (m_db && !m_notifications.isEmpty())
        sqlite3_update_hook(m_db, nullptr, nullptr);
    m_notifications.clear();
    if (m_db) {
        // Kept for the next open only when nothing of this session is pending on it.
        const QByteArray identity = m_owner.isEmpty() ? QByteArray() : Platform::fileIdentity(m_path);
        if (!identity.isEmpty() && sqlite3_get_autocommit(m_db) && !sqlite3_next_stmt(m_db, nullptr))
            idleConnections().put(m_owner, identity, m_db);
        else
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_owner.clear();
    if (isOpen()) {
        setOpen(false);
        setOpenError(false);
    }
}

void SqlCipherDriver::closeIdleConnections()
{
    idleConnections().closeAll();
}

int SqlCipherDriver::idleConnectionCount()
{
    return idleConnections().count();
}

QSqlResult *SqlCipherDriver::createResult() const
{
    return new SqlCipherResult(this);
}

void SqlCipherDriver::attachResult(SqlCipherResult *result) const
{
    m_results.append(result);
}

void SqlCipherDriver::detachResult(SqlCipherResult *result) const
{
    m_results.removeOne(result);
}

bool SqlCipherDriver::execSimple(const char *sql, const QString &driverText, QSqlError::ErrorType type)
{
    if (!isOpen() || !m_db) {
        setLastError(QSqlError(QStringLiteral("Driver not open"), QString(), type, QString::number(SQLITE_MISUSE)));
        return false;
    }
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(driverText, rc, type);
    return true;
}

bool SqlCipherDriver::beginTransaction()
{
    return execSimple("BEGIN", QStringLiteral("Unable to begin transaction"), QSqlError::TransactionError);
}

bool SqlCipherDriver::commitTransaction()
{
    return execSimple("COMMIT", QStringLiteral("Unable to commit transaction"), QSqlError::TransactionError);
}

bool SqlCipherDriver::rollbackTransaction()
{
    return execSimple("ROLLBACK", QStringLiteral("Unable to rollback transaction"), QSqlError::TransactionError);
}

QStringList SqlCipherDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!isOpen())
        return names;
    QString where;
    if (type & QSql::Tables)
        where = QStringLiteral("(type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\')");
    if (type & QSql::Views)
        where += (where.isEmpty() ? QString() : QStringLiteral(" OR ")) + QStringLiteral("type = 'view'");
    if (!where.isEmpty()) {
        QSqlQuery q(createResult());
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE ") + where + QStringLiteral(" ORDER BY name"))) {
            while (q.next())
                names.append(q.value(0).toString());
        }
    }
    if (type & QSql::SystemTables)
        names.append(QStringLiteral("sqlite_master"));
    return names;
}

namespace {

// The dot between schema and table: the first one outside brackets and double quotes, so "[a.b]" and
// "adb.[a.b]" name one table, the latter in schema adb. -1 when there is none.
int schemaSeparator(const QString &name)
{
    QChar closing;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
        } else if (c == QLatin1Char('[')) {
            closing = QLatin1Char(']');
        } else if (c == QLatin1Char('"')) {
            closing = QLatin1Char('"');
        } else if (c == QLatin1Char('.')) {
            return i;
        }
    }
    return -1;
}

} // namespace

QSqlIndex SqlCipherDriver::tableInfo(const QString &tableName, bool onlyPrimaryKey) const
{
    QSqlIndex info;
    QString schema;
    QString table = tableName;
    const int dot = schemaSeparator(tableName);
    if (dot >= 0) {
        schema = tableName.left(dot + 1);
        table = tableName.mid(dot + 1);
    }
    QSqlQuery q(createResult());
    q.setForwardOnly(true);
    if (!q.exec(QLatin1String("PRAGMA ") + schema + QLatin1String("table_info (")
                + escapeIdentifier(table, TableName) + QLatin1Char(')')))
        return info;
    while (q.next()) {
        const bool pk = q.value(5).toInt() != 0;
        if (onlyPrimaryKey && !pk)
            continue;
        const QString typeName = q.value(2).toString().toLower();
        QSqlField field(q.value(1).toString(), SqlCipherResult::typeOfDecl(typeName), tableName);
        // Only INTEGER PRIMARY KEY is the rowid, filled in by SQLite; INT PRIMARY KEY is an ordinary column.
        if (pk && typeName == QLatin1String("integer"))
            field.setAutoValue(true);
        field.setRequired(q.value(3).toInt() != 0);
        field.setDefaultValue(unquotedDefault(q.value(4).toString()));
        info.append(field);
    }
    return info;
}

QSqlRecord SqlCipherDriver::record(const QString &tableName) const
{
    if (!isOpen())
        return QSqlRecord();
    QString table = tableName;
    if (isIdentifierEscaped(table, TableName))
        table = stripDelimiters(table, TableName);
    return tableInfo(table, false);
}

QSqlIndex SqlCipherDriver::primaryIndex(const QString &tableName) const
{
    if (!isOpen())
        return QSqlIndex();
    QString table = tableName;
    if (isIdentifierEscaped(table, TableName))
        table = stripDelimiters(table, TableName);
    return tableInfo(table, true);
}

QString SqlCipherDriver::escapeIdentifier(const QString &identifier, IdentifierType type) const
{
    // [a].[b] is taken as written.
    if (identifier.contains(QLatin1Char('[')) && identifier.contains(QLatin1Char(']')))
        return identifier;
    if (identifier.isEmpty() || identifier.startsWith(QLatin1Char('"')) || identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (type == TableName)
        quoted.replace(QLatin1Char('.'), QLatin1String("\".\""));
    return quoted;
}

bool SqlCipherDriver::subscribeToNotification(const QString &name)
{
    if (!isOpen() || !m_db) {
        qWarning("SQLITECIPHER: database not open.");
        return false;
    }
    if (m_notifications.contains(name)) {
        qWarning("SQLITECIPHER: already subscribing to '%s'.", qPrintable(name));
        return false;
    }
    m_notifications.append(name);
    // One hook serves every name.
    if (m_notifications.size() == 1)
        sqlite3_update_hook(m_db, updateHook, this);
    return true;
}

bool SqlCipherDriver::unsubscribeFromNotification(const QString &name)
{
    if (!isOpen() || !m_db) {
        qWarning("SQLITECIPHER: database not open.");
        return false;
    }
    if (!m_notifications.contains(name)) {
        qWarning("SQLITECIPHER: not subscribed to '%s'.", qPrintable(name));
        return false;
    }
    m_notifications.removeAll(name);
    if (m_notifications.isEmpty())
        sqlite3_update_hook(m_db, nullptr, nullptr);
    return true;
}

QStringList SqlCipherDriver::subscribedToNotifications() const
{
    return m_notifications;
}

void SqlCipherDriver::handleNotification(const QString &tableName, qint64 rowid)
{
    if (!m_notifications.contains(tableName))
        return;
    // Both signals, as QSQLITE sends them (the one-argument form is deprecated, not gone).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    emit notification(tableName);
QT_WARNING_POP
    emit notification(tableName, QSqlDriver::UnknownSource, QVariant(rowid));
}

QVariant SqlCipherDriver::handle() const
{
    return QVariant::fromValue(m_db);
}

void registerSqlCipherDriver()
{
    // Qt empties its driver table when an application object goes away (the start-up's screen probe makes
    // one), so the table itself says whether the driver is there.
    if (QSqlDatabase::drivers().contains(SqlCipherDriver::driverName()))
        return;
    // No allocation statistics: they take a global lock around every allocation SQLite makes. Only possible
    // before the library is first used; later it stays as it is.
    static const int memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    Q_UNUSED(memstatus)
    QSqlDatabase::registerSqlDriver(SqlCipherDriver::driverName(), new QSqlDriverCreator<SqlCipherDriver>);
}

namespace {
// Registers the driver before main runs whenever this file is linked (CPatientDB references it).
const struct SqlCipherDriverRegistration
{
    SqlCipherDriverRegistration() { registerSqlCipherDriver(); }
} g_sqlCipherDriverRegistration;
} // namespace
