// One statement of the "SQLITECIPHER" driver: prepare, bind, step, and the rows handed to QSqlQuery.
#pragma once

#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <QVector>

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class SqlCipherDriver;

Q_DECLARE_OPAQUE_POINTER(sqlite3_stmt *)
Q_DECLARE_METATYPE(sqlite3_stmt *)

class SqlCipherResult : public QSqlResult
{
public:
    explicit SqlCipherResult(const SqlCipherDriver *driver);
    ~SqlCipherResult() override;

    // The Qt type of a declared column type, as QSQLITE gives it: "int"/"integer" int, "double", "float", "real",
    // "numeric..." double, "blob" bytes, "bool"/"boolean" bool, anything else text.
    static QVariant::Type typeOfDecl(const QString &declaredType);

    // The sqlite3_stmt * of the prepared statement (null when none).
    QVariant handle() const override;
    // Drops the statement; called by the driver before it closes the connection.
    void finalize();

protected:
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    QVariant data(int field) override;
    bool isNull(int field) override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    sqlite3 *connection() const;
    bool bindValues();
    // Steps once; true on a row. At the end or on an error m_done is set (the error goes to lastError).
    bool stepRow();
    QVariant columnValue(int column) const;
    void keepCurrentRow(QVector<QVariant> &into) const;
    void clearRows();
    void setStatementError(const QString &driverText, int code);
    // The record of an execution: m_columnsRecord, typed by the first row where a column has no declared type.
    void makeRecord();
    QString columnText(int column, const char *utf8, int bytes) const;

    sqlite3_stmt *m_stmt = nullptr;
    int m_columns = 0;
    QSqlRecord m_columnsRecord;  // names, table names and declared types; an empty result's types
    QVector<bool> m_declared;    // the column has a declared type
    QSqlRecord m_record;         // the record of the current execution
    int m_stepped = 0;          // rows stepped since exec; the statement stands on row m_stepped - 1
    bool m_onRow = false;       // the statement stands on a row
    bool m_done = false;        // no further row
    bool m_stepFailed = false;  // the last step reported an error
    QVector<QVariant> m_rows;   // scrollable: every stepped row, m_columns values each
    QVector<QVariant> m_lastRow; // forward-only fetchLast: copy of the last row
    bool m_useLastRow = false;
    // Equal short texts of one column share one QString over the rows of an execution (doctors, dates, choice
    // values), so thousands of rows cost a few strings instead of one each. A column whose values keep
    // differing (names) stops being looked up after kMaxSharedTexts distinct values.
    struct ColumnTexts
    {
        std::deque<std::string> bytes;   // the keys' storage; a deque never moves its elements
        std::unordered_map<std::string_view, QString> texts;
        bool full = false;
    };
    mutable std::vector<ColumnTexts> m_columnTexts;
};
