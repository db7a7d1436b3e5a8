/*
 * Stores, finds and deletes QR code rows by building SQL text and running it on the connection
 * given to the constructor. Rows pass between the record type and the table through one shared
 * index: the column name array and the two field helpers number the fields alike, so reading and
 * writing loop over that number. Values are bound as parameters, and only fixed column names are
 * put into the SQL. A failed statement shows its database error and returns -1, while success is 1
 * for insert and search but 0 for the two deletions.
 */
#include "patients/qrrecordlog.h"

#include "patients/patientdbstatements.h"
#include "patients/qrcoderecord.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <utility>

using namespace PatientDbSql;

namespace {

// The position here is the field number used by qrField and setQrField; changing the order in one
// place alone would put values into the wrong columns.
const char *const kQrColumns[] = {"PatientName", "PatientTrueID", "PatientGender", "PatientBirthday",
                                  "PatientDoctor", "QRCodeDateTime", "Photographyer", "QrComments"};

// Numbers outside 0 to 6 fall to QrComments, so callers must keep to 0 to 7.
QString qrField(const qrcode_record &row, int i)
{
    switch (i) {
    case 0: return row.PatientName;
    case 1: return row.PatientTrueID;
    case 2: return row.PatientGender;
    case 3: return row.PatientBirthday;
    case 4: return row.PatientDoctor;
    case 5: return row.QRCodeDateTime;
    case 6: return row.Photographyer;
    default: return row.QrComments;
    }
}

void setQrField(qrcode_record &row, int i, const QString &value)
{
    switch (i) {
    case 0: row.PatientName = value; break;
    case 1: row.PatientTrueID = value; break;
    case 2: row.PatientGender = value; break;
    case 3: row.PatientBirthday = value; break;
    case 4: row.PatientDoctor = value; break;
    case 5: row.QRCodeDateTime = value; break;
    case 6: row.Photographyer = value; break;
    default: row.QrComments = value; break;
    }
}

} // namespace

// Copying a QSqlDatabase shares the connection rather than opening another one.
QRRecordLog::QRRecordLog(const QSqlDatabase &db)
    : m_db(db)
{
}

int QRRecordLog::insert(const qrcode_record &row)
{
    QStringList columns;
    QVariantList values;
    // The bound 8 must match the array, the field helpers and the eight placeholders below; a new
    // column means changing all of them.
    for (int i = 0; i < 8; ++i) {
        columns << QString::fromLatin1(kQrColumns[i]);
        values << textValue(qrField(row, i));
    }
    const QString sql = QStringLiteral("INSERT INTO QRCodeRecord (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(columns.join(QStringLiteral(", ")));
    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("Insert二维码记录table失败! 错误码: %1", "Insert QRCode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int QRRecordLog::search(const qrcode_record &filter, std::vector<qrcode_record> *out)
{
    QStringList conditions;
    QVariantList values;
    // Every field but QRCodeDateTime filters, as "contains", in the table's column order.
    const int filterFields[] = {0, 1, 3, 2, 4, 6, 7};
    for (int i : filterFields) {
        const QString value = qrField(filter, i);
        // An empty field sets no condition, so a wholly empty filter returns the whole table.
        if (value.isEmpty())
            continue;
        conditions << globCondition(QString::fromLatin1(kQrColumns[i]));
        // GLOB needs the stars to match inside a text: a PatientName of "Li" is bound as "*Li*"
        // and finds "Alina".
        values << QStringLiteral("*") + value + QStringLiteral("*");
    }
    QStringList columns;
    for (const char *c : kQrColumns)
        columns << QString::fromLatin1(c);
    QString sql = QStringLiteral("SELECT %1 FROM QRCodeRecord").arg(columns.join(QStringLiteral(", ")));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY PID");
    QSqlQuery query(m_db);
    if (!runStatement(query, sql, values)) {
        showError("查询二维码table失败! 错误码: %1", "Search qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    while (query.next()) {
        qrcode_record row;
        // The SELECT lists the columns in array order, so result column i belongs to field i.
        for (int i = 0; i < 8; ++i)
            setQrField(row, i, textOf(query.value(i)));
        out->push_back(std::move(row));
    }
    // next() returns false both at the end and on a read error, so the error is checked here; rows
    // read before it stay in out.
    if (query.lastError().isValid()) {
        showError("查询二维码table失败! 错误码: %1", "Search qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 1;
}

int QRRecordLog::remove(const qrcode_record &row)
{
    // The match is exact, unlike in search, and removes every row with this pair; no match still
    // returns 0. IFNULL lets a stored NULL doctor compare as empty text, since NULL = ? is never
    // true.
    QSqlQuery query(m_db);
    if (!runStatement(query,
                      QStringLiteral("DELETE FROM QRCodeRecord WHERE PatientName = ? AND IFNULL(PatientDoctor, '') = ?"),
                      {textValue(row.PatientName), textValue(row.PatientDoctor)})) {
        showError("删除二维码记录table失败! 错误码: %1", "Delete qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 0;
}

int QRRecordLog::dropTable()
{
    QSqlQuery query(m_db);
    // IF EXISTS makes dropping an absent table succeed. Nothing in this class creates the table
    // again.
    if (!runStatement(query, QStringLiteral("DROP TABLE IF EXISTS QRCodeRecord"), {})) {
        showError("删除二维码记录table失败! 错误码: %1", "Delete qrcode table failed! Error code: %1",
                  query.lastError().text());
        return -1;
    }
    return 0;
}
