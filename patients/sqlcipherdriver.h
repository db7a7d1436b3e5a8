// Qt SQL driver "SQLITECIPHER": SQLite with SQLCipher (version 3) page encryption; the passphrase is the password.
// Through QSqlQuery, QSqlRecord and the SQL models it behaves as Qt's QSQLITE driver: dbmsType() is SQLite,
// result fields carry their table names, "schema.table" and [bracketed] names are understood, change
// notifications come from SQLite's update hook. ATTACH of another encrypted file must give its passphrase:
// ATTACH DATABASE 'other.db' AS other KEY 'passphrase'. Without KEY, SQLCipher applies this connection's key,
// derived from this file's salt, which opens no other existing file; KEY '' attaches a plain file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSqlDriver>
#include <QSqlError>

struct sqlite3;
struct sqlite3_stmt;
class SqlCipherResult;

Q_DECLARE_OPAQUE_POINTER(sqlite3 *)
Q_DECLARE_METATYPE(sqlite3 *)

class SqlCipherDriver : public QSqlDriver
{
    Q_OBJECT

public:
    explicit SqlCipherDriver(QObject *parent = nullptr);
    ~SqlCipherDriver() override;

    // The name the driver is registered under.
    static QString driverName();

    bool hasFeature(DriverFeature feature) const override;
    // db: file path (created when missing); password: passphrase, required (an empty one is refused, so no
    // plain database is ever written). Options, separated by ';': QSQLITE_USE_CIPHER=sqlcipher,
    // QSQLITE_ENABLE_REGEXP[=cache size], QSQLITE_BUSY_TIMEOUT=ms (default 5000), QSQLITE_OPEN_READONLY.
    // A file is keyed with its raw key (see rawKey): an existing one with the key of its salt, a new or empty one
    // with the key of a new random salt, which SQLCipher writes. A wrong passphrase fails here: the schema is
    // read right after keying.
    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &connOpts) override;
    // Closes the session. A connection left clean (no transaction, no statement) stays open, idle, for the next
    // open of the same file with the same passphrase and options, as long as the file is not written in between.
    void close() override;
    QSqlResult *createResult() const override;

    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;

    QStringList tables(QSql::TableType type) const override;
    QSqlIndex primaryIndex(const QString &tableName) const override;
    QSqlRecord record(const QString &tableName) const override;
    // As QSQLITE: quoted, a table name's "." separating schema and table; a name with [ and ] stays as it is.
    QString escapeIdentifier(const QString &identifier, IdentifierType type) const override;
    // Notifications name tables; inserts, updates and deletes through this connection report them (queued).
    bool subscribeToNotification(const QString &name) override;
    bool unsubscribeFromNotification(const QString &name) override;
    QStringList subscribedToNotifications() const override;
    // The sqlite3 * of the open connection (null when closed).
    QVariant handle() const override;

    sqlite3 *connection() const { return m_db; }

    // The 32-byte key SQLCipher 3 derives from passphrase and a file's 16-byte salt (PBKDF2-HMAC-SHA1, 64000
    // rounds, by the crypto library SQLCipher uses). Computed once per (passphrase, salt) in this process and
    // kept in memory only; open() keys every file with it. Empty when the crypto library fails. Never log the
    // result.
    static QByteArray rawKey(const QByteArray &passphrase, const QByteArray &salt);
    // How many times rawKey had to run PBKDF2 in this process (the rest came from memory).
    static int keyDerivationCount();

    // Closes every idle connection (before a database file is moved or removed, and at exit).
    static void closeIdleConnections();
    static int idleConnectionCount();

    // Results register themselves so that close() can finalize their statements before the handle goes.
    void attachResult(SqlCipherResult *result) const;
    void detachResult(SqlCipherResult *result) const;

private:
    Q_INVOKABLE void handleNotification(const QString &tableName, qint64 rowid);
    // PRAGMA table_info of "schema.table" or "table" (delimiters already stripped).
    QSqlIndex tableInfo(const QString &tableName, bool onlyPrimaryKey) const;
    bool fail(const QString &driverText, int code, QSqlError::ErrorType type);
    bool execSimple(const char *sql, const QString &driverText, QSqlError::ErrorType type);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_owner;   // hash of path, passphrase and options; empty when this session may not be kept
    mutable QList<SqlCipherResult *> m_results;
    QStringList m_notifications;
};

// Registers the driver under "SQLITECIPHER"; safe to call any number of times.
void registerSqlCipherDriver();
