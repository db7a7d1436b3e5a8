/*
 * Runs one SQL statement at a time on an SQLCipher connection and hands its rows to QSqlQuery.
 * Preparing compiles the text and collects column names and declared types; executing binds the
 * values and already takes the first step, so run-time errors surface there and untyped columns
 * can be typed from a real row. Further rows are stepped on demand. A scrollable result copies
 * each stepped row into one flat cache, while a forward-only one reads from the statement's
 * current row. Both modes count with m_stepped, and fetching, reading and null tests depend on it
 * or on the flags set beside it.
 */
#include "patients/sqlcipherresult.h"

#include "patients/sqlcipherdriver.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QTime>

// Has to stand before the include: SQLCipher's sqlite3.h declares its keying functions only under
// this macro.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {

// Only blanks may follow the statement, as with QSQLITE: a second statement or a lone ";" is refused.
bool onlyBlanks(const QChar *begin, const QChar *end)
{
    // A null character ends the scan just as the end pointer does. After "SELECT 1; " the tail is
    // one blank and passes; after "SELECT 1;;" it is ";" and fails.
    for (const QChar *p = begin; p < end && !p->isNull(); ++p) {
        if (!p->isSpace())
            return false;
    }
    return true;
}

// A null pointer is allowed and gives a null text: an expression column such as count(*) has no
// table name.
QString withoutQuotes(const char *utf8)
{
    QString text = QString::fromUtf8(utf8);
    text.remove(QLatin1Char('"'));
    return text;
}

} // namespace

SqlCipherResult::SqlCipherResult(const SqlCipherDriver *driver)
    : QSqlResult(driver)
{
    // The destructor takes this entry back, so the driver's list does not keep a pointer to a dead
    // result.
    driver->attachResult(this);
}

SqlCipherResult::~SqlCipherResult()
{
    // driver() is null when the driver object was destroyed first, as Qt holds it through a
    // guarded pointer; there is then no list to leave.
    if (const auto *drv = qobject_cast<const SqlCipherDriver *>(driver()))
        drv->detachResult(this);
    finalize();
}

QVariant SqlCipherResult::handle() const
{
    return QVariant::fromValue(m_stmt);
}

// Brings the object back to its state before prepare(), so it may run repeatedly and on a
// half-finished prepare. With m_columns at 0, data() and isNull() reject every field, even when
// the driver dropped the statement under a result that is still marked active.
void SqlCipherResult::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    clearRows();
    m_columns = 0;
    m_columnsRecord = QSqlRecord();
    m_declared.clear();
    m_record = QSqlRecord();
}

// Compares the whole lower-cased text, except for the "numeric" prefix: "NUMERIC(10,2)" gives
// Double, while "BIGINT" and "VARCHAR(20)" fall through to String. This sets only the type a
// record field reports; columnValue() goes by what is stored.
QVariant::Type SqlCipherResult::typeOfDecl(const QString &declaredType)
{
    const QString t = declaredType.toLower();
    if (t == QLatin1String("integer") || t == QLatin1String("int"))
        return QVariant::Int;
    if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real")
        || t.startsWith(QLatin1String("numeric")))
        return QVariant::Double;
    if (t == QLatin1String("blob"))
        return QVariant::ByteArray;
    if (t == QLatin1String("boolean") || t == QLatin1String("bool"))
        return QVariant::Bool;
    return QVariant::String;
}

// Null when the driver is gone or not open, so a caller needs one test before it touches the
// handle.
sqlite3 *SqlCipherResult::connection() const
{
    const auto *drv = qobject_cast<const SqlCipherDriver *>(driver());
    return drv && drv->isOpen() ? drv->connection() : nullptr;
}

// Forgets the rows but keeps the statement and its column description, so the same prepared
// statement can be executed again. The shared texts go too, since they last for one execution.
void SqlCipherResult::clearRows()
{
    m_stepped = 0;
    m_onRow = false;
    m_done = false;
    m_rows.clear();
    m_lastRow.clear();
    m_useLastRow = false;
    m_columnTexts.clear();
}

void SqlCipherResult::setStatementError(const QString &driverText, int code)
{
    // sqlite3_errmsg() describes the latest call on the connection, so the text must be taken
    // before another SQLite call, such as the reset in stepRow() or the finalize in prepare(),
    // replaces it.
    sqlite3 *db = connection();
    const QString dbText = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    setLastError(QSqlError(driverText, dbText, QSqlError::StatementError, QString::number(code)));
}

bool SqlCipherResult::reset(const QString &query)
{
    if (!prepare(query))
        return false;
    return exec();
}

bool SqlCipherResult::prepare(const QString &query)
{
    // The old statement goes first and each failure below leaves m_stmt null, so an exec() after a
    // failed prepare reports "No query prepared" instead of running the previous query.
    finalize();
    setSelect(false);
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    sqlite3 *db = connection();
    if (!db) {
        setLastError(QSqlError(QStringLiteral("Driver not open"), QString(), QSqlError::ConnectionError,
                               QString::number(SQLITE_MISUSE)));
        return false;
    }
    const QChar *text = query.constData();
    const void *tail = nullptr;
    // The byte count includes QString's terminating null: "SELECT 1" has 8 characters, so (8 + 1)
    // * 2 = 18 bytes. The tail points into the query's own buffer and is valid only as long as
    // that text.
    const int rc = sqlite3_prepare16_v2(db, text, int((query.size() + 1) * sizeof(QChar)), &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        setStatementError(QStringLiteral("Unable to prepare statement"), rc);
        finalize();
        return false;
    }
    // Blank or comment-only text compiles without an error but yields no statement, so this needs
    // its own test.
    if (!m_stmt) {
        setLastError(QSqlError(QStringLiteral("Unable to prepare statement"), QStringLiteral("empty statement"),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        return false;
    }
    const QChar *rest = static_cast<const QChar *>(tail);
    // A comment behind the semicolon is more than blanks, so "SELECT 1; -- note" is refused too.
    if (rest && !onlyBlanks(rest, text + query.size())) {
        setLastError(QSqlError(QStringLiteral("Unable to execute multiple statements at a time"), QString(),
                               QSqlError::StatementError, QString::number(SQLITE_MISUSE)));
        finalize();
        return false;
    }
    // Zero for a statement without result columns, such as INSERT; exec() uses this to tell a
    // select from the rest.
    m_columns = sqlite3_column_count(m_stmt);
    m_declared.resize(m_columns);
    for (int i = 0; i < m_columns; ++i) {
        const char *decl = sqlite3_column_decltype(m_stmt, i);
        // An expression has no declared type. Its field stays Invalid until makeRecord() sees a
        // value in the first row.
        m_declared[i] = decl && *decl;
        QSqlField field(withoutQuotes(sqlite3_column_name(m_stmt, i)),
                        m_declared[i] ? typeOfDecl(QString::fromUtf8(decl)) : QVariant::Invalid,
                        withoutQuotes(sqlite3_column_table_name(m_stmt, i)));
        field.setSqlType(-1);
        m_columnsRecord.append(field);
    }
    return true;
}

// Starts again from the prepared columns, so types found in an earlier execution do not carry
// over. It runs once per exec(), after the first step: for an undeclared column the first row
// decides, even if later rows store other types, and a NULL there leaves the type Invalid.
void SqlCipherResult::makeRecord()
{
    m_record = m_columnsRecord;
    if (!m_onRow)
        return;
    for (int i = 0; i < m_columns; ++i) {
        QSqlField field = m_record.field(i);
        const int storage = sqlite3_column_type(m_stmt, i);
        field.setSqlType(storage);
        if (!m_declared.at(i)) {
            switch (storage) {
            case SQLITE_INTEGER:
                field.setType(QVariant::Int);
                break;
            case SQLITE_FLOAT:
                field.setType(QVariant::Double);
                break;
            case SQLITE_BLOB:
                field.setType(QVariant::ByteArray);
                break;
            case SQLITE_TEXT:
                field.setType(QVariant::String);
                break;
            default:
                break;
            }
        }
        // field() returned a copy, so the changed field has to be put back into the record.
        m_record.replace(i, field);
    }
}

bool SqlCipherResult::bindValues()
{
    const QVector<QVariant> &values = boundValues();
    const int count = sqlite3_bind_parameter_count(m_stmt);
    // SQLite would read an unbound parameter as NULL, so a missing value is refused here before
    // anything is bound.
    if (count != values.size()) {
        setLastError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError,
                               QString::number(SQLITE_RANGE)));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const QVariant &v = values.at(i);
        // Qt's list counts from 0, SQLite's parameters from 1.
        const int pos = i + 1;
        int rc = SQLITE_OK;
        // Must come before the switch: a null variant keeps its type, and a null QString would
        // otherwise be bound as an empty text.
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, pos);
        } else {
            switch (v.userType()) {
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The local array is
                // gone by the time the statement is stepped, so a bare pointer would dangle; the
                // texts below need the same.
                rc = sqlite3_bind_blob(m_stmt, pos, b.constData(), b.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
                rc = sqlite3_bind_int64(m_stmt, pos, v.toLongLong());
                break;
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                // SQLite integers are signed 64-bit, so the bits are kept and large values turn
                // negative: 18446744073709551615 is stored as -1.
                rc = sqlite3_bind_int64(m_stmt, pos, qint64(v.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, pos, v.toDouble());
                break;
            case QMetaType::QDateTime: {
                const QByteArray t = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), t.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), t.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QTime: {
                // SQLite has no time type, so the value becomes a text of fixed width, which also
                // sorts correctly: 9:07 is stored as 09:07:00.000.
                const QByteArray t = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), t.size(), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // An empty, non-null text stays an empty text (constData() of an empty array is "" not null).
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), t.size(), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            setStatementError(QStringLiteral("Unable to bind parameters"), rc);
            return false;
        }
    }
    return true;
}

bool SqlCipherResult::exec()
{
    clearRows();
    setAt(QSql::BeforeFirstRow);
    setActive(false);
    m_record = QSqlRecord();
    if (!m_stmt || !connection()) {
        setLastError(QSqlError(QStringLiteral("No query prepared"), QString(), QSqlError::StatementError,
                               QString::number(SQLITE_MISUSE)));
        return false;
    }
    // SQLite refuses new bindings while a statement is in the middle of a run, so the reset comes
    // first. It keeps the old bindings, hence the separate clear.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    if (!bindValues())
        return false;
    m_stepFailed = false;
    // A false from stepRow() means either no row or an error, and m_stepFailed tells them apart.
    // An INSERT or an empty SELECT returns false with the flag clear and is a success.
    if (!stepRow() && m_stepFailed)
        return false;
    if (m_columns > 0)
        makeRecord();
    setSelect(m_columns > 0);
    setActive(true);
    return true;
}

bool SqlCipherResult::stepRow()
{
    // Stepping a finished statement makes SQLite start it over, so without the m_done test the
    // rows would begin anew.
    if (m_done || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        ++m_stepped;
        m_onRow = true;
        // The next step replaces the column values, so a scrollable result has to copy them now.
        if (!isForwardOnly())
            keepCurrentRow(m_rows);
        return true;
    }
    m_onRow = false;
    m_done = true;
    if (rc != SQLITE_DONE) {
        m_stepFailed = true;
        setStatementError(QStringLiteral("Unable to fetch row"), rc);
        // Comes after the error text was taken; the reset ends the failed run and frees its locks.
        sqlite3_reset(m_stmt);
    }
    return false;
}

// Appends exactly m_columns values, which puts column c of row r at r * m_columns + c: with 3
// columns, column 1 of row 2 is entry 7. data() and isNull() compute the same index.
void SqlCipherResult::keepCurrentRow(QVector<QVariant> &into) const
{
    into.reserve(into.size() + m_columns);
    for (int c = 0; c < m_columns; ++c)
        into.append(columnValue(c));
}

QVariant SqlCipherResult::columnValue(int column) const
{
    // Goes by the storage class of this one value, because SQLite lets rows of a column differ in
    // type. The statement must stand on a row.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        // Whatever the precision policy, as QSQLITE: the policy narrows only floating values.
        return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        // Under the two integer policies the fraction is cut off, so 2.7 is returned as 2.
        switch (numericalPrecisionPolicy()) {
        case QSql::LowPrecisionInt32:
            return QVariant(sqlite3_column_int(m_stmt, column));
        case QSql::LowPrecisionInt64:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, column)));
        default:
            return QVariant(sqlite3_column_double(m_stmt, column));
        }
    case SQLITE_NULL:
        // Null but valid, unlike the invalid variant data() returns for a field out of range.
        return QVariant(QVariant::String);
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, column);
        // Length after pointer, here and for text: the count then belongs to the form the pointer
        // call produced.
        const int n = sqlite3_column_bytes(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char *>(p), n));
    }
    default: {
        const char *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        const int n = sqlite3_column_bytes(m_stmt, column);
        return QVariant(columnText(column, t ? t : "", n));
    }
    }
}

QString SqlCipherResult::columnText(int column, const char *utf8, int bytes) const
{
    constexpr size_t kMaxSharedTexts = 64;
    constexpr int kMaxSharedBytes = 96;
    // fromUtf8 of a non-null pointer gives an empty, non-null text for "", keeping it apart from NULL.
    if (bytes > kMaxSharedBytes || column < 0 || column >= m_columns)
        return QString::fromUtf8(utf8, bytes);
    if (m_columnTexts.size() != size_t(m_columns))
        m_columnTexts.resize(size_t(m_columns));
    ColumnTexts &shared = m_columnTexts[size_t(column)];
    // Once a column has closed, its values are converted one by one until clearRows() starts a new
    // execution.
    if (shared.full)
        return QString::fromUtf8(utf8, bytes);
    const std::string_view key(utf8, size_t(bytes));
    const auto found = shared.texts.find(key);
    if (found != shared.texts.end())
        return found->second;
    const QString text = QString::fromUtf8(utf8, bytes);
    // The 65th distinct text finds 64 stored and closes the column. The map is emptied before the
    // deque, since its keys point into those strings.
    if (shared.texts.size() >= kMaxSharedTexts) {
        shared.full = true;
        shared.texts.clear();
        shared.bytes.clear();
        return text;
    }
    shared.bytes.emplace_back(utf8, size_t(bytes));
    // The key must view the deque's copy: utf8 is SQLite's own buffer, which the next step
    // invalidates.
    shared.texts.emplace(std::string_view(shared.bytes.back()), text);
    return text;
}

bool SqlCipherResult::fetch(int i)
{
    if (i < 0 || !isActive() || !isSelect())
        return false;
    if (!isForwardOnly()) {
        // Steps only as far as asked: with 2 rows stepped, fetch(5) takes up to four more steps
        // and ends at m_stepped 6. A cached row needs no step.
        while (m_stepped <= i && stepRow()) {
        }
        if (i >= m_stepped)
            return false;
        setAt(i);
        return true;
    }
    // Rows behind the current one are gone, but the current one may be asked for. That is how the
    // first row arrives: exec() left m_stepped at 1, so fetch(0) takes no step.
    if (m_useLastRow || i < m_stepped - 1)
        return false;
    while (m_stepped - 1 < i && stepRow()) {
    }
    // The final step clears m_onRow but leaves m_stepped alone, so the count by itself would
    // accept a row the statement has already left.
    if (!m_onRow || m_stepped - 1 != i)
        return false;
    setAt(i);
    return true;
}

bool SqlCipherResult::fetchFirst()
{
    return fetch(0);
}

bool SqlCipherResult::fetchLast()
{
    if (!isActive() || !isSelect())
        return false;
    if (!isForwardOnly()) {
        while (stepRow()) {
        }
        if (m_stepped == 0)
            return false;
        setAt(m_stepped - 1);
        return true;
    }
    if (m_useLastRow)
        return at() >= 0;
    if (!m_onRow && m_done)
        return false;
    int last = -1;
    // A row proves to be the last only when the step after it fails, and by then its values are
    // gone. Each row is therefore copied before moving on, and a single copy is held at a time.
    while (m_onRow) {
        m_lastRow.clear();
        keepCurrentRow(m_lastRow);
        last = m_stepped - 1;
        stepRow();
    }
    if (last < 0)
        return false;
    m_useLastRow = true;
    setAt(last);
    return true;
}

QVariant SqlCipherResult::data(int field)
{
    // A negative at() covers both of Qt's positions outside the rows, before the first and after
    // the last.
    if (field < 0 || field >= m_columns || at() < 0)
        return QVariant();
    if (!isForwardOnly())
        return m_rows.value(at() * m_columns + field);
    if (m_useLastRow)
        return m_lastRow.value(field);
    if (!m_onRow)
        return QVariant();
    return columnValue(field);
}

bool SqlCipherResult::isNull(int field)
{
    if (field < 0 || field >= m_columns || at() < 0)
        return true;
    if (!isForwardOnly())
        return m_rows.value(at() * m_columns + field).isNull();
    // The sources are tried in the same order as in data(), so both speak of the same row.
    if (m_useLastRow)
        return m_lastRow.value(field).isNull();
    return !m_onRow || sqlite3_column_type(m_stmt, field) == SQLITE_NULL;
}

int SqlCipherResult::size()
{
    // SQLite does not know the number of rows before stepping through them; -1 is Qt's answer for
    // an unknown size.
    return -1;
}

// Both read the connection's state, as QSQLITE does: the last change made through it.
int SqlCipherResult::numRowsAffected()
{
    sqlite3 *db = connection();
    return db ? sqlite3_changes(db) : -1;
}

QVariant SqlCipherResult::lastInsertId() const
{
    sqlite3 *db = connection();
    if (isActive() && db) {
        const qint64 id = sqlite3_last_insert_rowid(db);
        // SQLite reports 0 when the connection has not inserted a row yet, so 0 becomes an invalid
        // variant.
        if (id != 0)
            return QVariant(qlonglong(id));
    }
    return QVariant();
}

QSqlRecord SqlCipherResult::record() const
{
    return isActive() && isSelect() ? m_record : QSqlRecord();
}

void SqlCipherResult::detachFromResultSet()
{
    // Ends the read and releases its lock but keeps the statement prepared for another exec().
    // Setting m_done below stops stepRow() from restarting the query.
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_onRow = false;
    m_done = true;
}
