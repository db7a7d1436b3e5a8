// The QR code log (table QRCodeRecord) on an open patient database connection: one row per QR code made,
// searched, deleted and dropped by the QR page through CPatientDB.
#pragma once

#include <QSqlDatabase>

#include <vector>

class qrcode_record;

class QRRecordLog
{
public:
    // db: an open connection (CPatientDB::m_db); failures show their message, as CPatientDB's do.
    explicit QRRecordLog(const QSqlDatabase &db);

    // 1 / -1.
    int insert(const qrcode_record &row);
    // 1 / -1; appends the rows in the order stored, every filter field but QRCodeDateTime matched as "contains".
    int search(const qrcode_record &filter, std::vector<qrcode_record> *out);
    // 0 / -1: removes the rows of the row's PatientName and PatientDoctor.
    int remove(const qrcode_record &row);
    // 0 / -1.
    int dropTable();

private:
    QSqlDatabase m_db;
};
