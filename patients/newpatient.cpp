/*
 * Creates the folder, then the record file, then the database row. The row comes last, so a failed
 * step leaves only disk changes to take back, and undo does that from what was noted before each
 * step.
 */
#include "patients/newpatient.h"

#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/lanepatientdb.h"
#include "shell/coremessages.h"
#include "shell/coreservices.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QDir>

bool createNewPatient(CPatientRecord &rec, LanePatientDB *rows)
{
    const QString dir = getPatientDir(rec);
    if (dir.isEmpty())
        return false;
    // Read before makePath, after which the folder exists in either case.
    const bool madeDir = !pathExists(dir);
    if (!makePath(dir)) {
        coreMessages()->showLangMessageArg(QStringLiteral("患者目录 %1 创建失败!"),
                                           QStringLiteral("Create patient folder %1 failed!"), dir);
        return false;
    }
    const QString recordFile = patientLayout::recordFile(dir, rec.PatientName);
    const bool madeFile = !pathExists(recordFile);
    // A folder that was there before keeps its other files, and a record file that was there
    // before is kept too.
    auto undo = [&] {
        if (madeDir)
            QDir(dir).removeRecursively();
        else if (madeFile)
            deleteFile(recordFile);
    };
    if (!writePatientRecordFile(recordFile)) {
        undo();
        coreMessages()->showLangMessageArg(QStringLiteral("患者文件 %1 写入失败!"),
                                           QStringLiteral("Write patient file %1 failed!"), recordFile);
        return false;
    }
    // Stays -1 when the database does not open, so that case also reaches undo.
    int inserted = -1;
    if (rows) {
        inserted = rows->insertPatient(&rec);
    } else {
        CPatientDB db;
        if (db.openDataBase(coreServices()->databaseFile()) == 0) {
            inserted = db.insertPatient(&rec);
            db.closeDataBase();
        }
    }
    if (inserted != 1) {
        undo();
        return false;
    }
    return true;
}
