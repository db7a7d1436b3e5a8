/*
 * Merges a patient folder taken from a package into the folder of a patient who already exists,
 * file by file, so that what the patient has is mostly kept. The entry that takes a patient record
 * checks its name and builds the paths, the next reduces the outcome to a changed flag, and
 * mergePatientFolderFiles does the work. One PatientMergeResult runs through all its steps: they
 * set its changed flag and append to its failures. A single file that cannot be written is noted
 * there and the rest goes on.
 */
#include "patients/patientpackage.h"

#include "patients/patientpackage_p.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "slideshow/pptalignfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace packageFiles;

namespace {

// True when both regular files hold the same bytes.
bool sameFileBytes(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Different sizes settle the answer without reading. A file that cannot be opened counts as
    // different, so the caller tries to replace it.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kTurnBytes);
        // An empty read before the end is a read error, not equality; two empty files never enter
        // the loop and are equal.
        if (x.isEmpty() || x != fb.read(kTurnBytes))
            return false;
    }
    return true;
}

// Merges the tree src into dst: missing files are copied, a file of the same name with other bytes is replaced
// (whole copy, then rename). Links are neither followed nor copied. changed tells whether anything on disk
// changed; the paths that could not be written (relative to dst, '/' form) go to failed.
void mergeTreeOver(const QString &src, const QString &dst, const QString &rel, bool &changed, QStringList &failed)
{
    const QFileInfo dstInfo(dst);
    // A link whose target is gone reports exists() as false, so the link test has to stand on its
    // own.
    if (dstInfo.isSymLink() || (dstInfo.exists() && !dstInfo.isDir())) {
        failed << rel;
        return;
    }
    if (!dstInfo.exists()) {
        if (!QDir().mkpath(dst)) {
            failed << rel;
            return;
        }
        changed = true;
    }
    const QFileInfoList entries = folderEntries(src);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString to = joinPath(dst, entry.fileName());
        const QString toRel = rel + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            mergeTreeOver(entry.filePath(), to, toRel, changed, failed);
            continue;
        }
        if (!entry.isFile())
            continue;
        const QFileInfo toInfo(to);
        if (toInfo.isSymLink() || toInfo.isDir()) {
            failed << toRel;
            continue;
        }
        // Equal files are not rewritten, so merging the same tree again leaves changed as it was.
        if (toInfo.exists() && sameFileBytes(entry.filePath(), to))
            continue;
        if (copyWhole(entry.filePath(), to, true))
            changed = true;
        else
            failed << toRel;
    }
}

bool hasPicture(const QString &dir)
{
    return !listImageFileNames(dir).isEmpty();
}

} // namespace

// Each part has its own rule for what already exists: time points, result folders, slides, then
// the record file. Failures are paths relative to patientDir with '/' between the parts.
PatientMergeResult mergePatientFolderFiles(const QString &patientDir, const QString &recordFileName,
                                           const QString &srcPatientDir)
{
    PatientMergeResult result;
    const QString alignName = patientLayout::imageAlignDirName();
    const QString srcAlign = patientLayout::imageAlignDir(srcPatientDir);
    const QString dstAlign = patientLayout::imageAlignDir(patientDir);
    const QStringList subDirs = listSubDirNames(srcAlign);
    if (subDirs.isEmpty())
        return result;
    const QString dstResult = patientLayout::alignResultDir(dstAlign);
    if (!makePath(dstAlign) || !makePath(dstResult)) {
        result.failures << alignName;
        return result;
    }

    for (const QString &name : subDirs) {
        // Only names of digits and dashes are time points: "2020-01-15" is tested as "20200115".
        // The result and slide folders have their own steps below.
        if (!isAllDigits(QString(name).remove(QLatin1Char('-'))))
            continue;
        const QString dst = joinPath(dstAlign, name);
        const QFileInfo dstInfo(dst);
        if (dstInfo.isDir() && !dstInfo.isSymLink()) {
            // A photographed time point stays as it is; so does a custom group of the day (a folder of its
            // own sorting without photos): the package's copy of it may be older.
            const QFileInfo zoo(patientLayout::zooDir(dst));
            // What is left to merge is a folder whose photo folder exists without a picture, or
            // one that is entirely empty.
            if (hasPicture(zoo.filePath()) || (!zoo.exists() && !isDirEmpty(dst)))
                continue;
        }
        mergeTreeOver(joinPath(srcAlign, name), dst, alignName + QLatin1Char('/') + name, result.changed,
                      result.failures);
    }

    const QString resultName = patientLayout::alignResultDirName();
    if (subDirs.contains(resultName)) {
        const QString srcResult = patientLayout::alignResultDir(srcAlign);
        for (const QString &name : listSubDirNames(srcResult)) {
            const QString dst = joinPath(dstResult, name);
            // A result folder that exists is kept whole, with no merging inside it; a dangling
            // link of that name also counts as taken.
            if (pathExists(dst) || QFileInfo(dst).isSymLink())
                continue;
            mergeTreeOver(joinPath(srcResult, name), dst, alignName + QLatin1Char('/') + resultName + QLatin1Char('/') + name,
                          result.changed, result.failures);
        }
    }

    const QString pptName = patientLayout::pptAlignDirName();
    if (subDirs.contains(pptName)) {
        const QString pptRel = alignName + QLatin1Char('/') + pptName;
        const QString srcPpt = patientLayout::pptAlignDir(srcAlign);
        const QString dstPpt = patientLayout::pptAlignDir(dstAlign);
        const QFileInfo dstPptInfo(dstPpt);
        // Copying through a link would write slides wherever it points, so it is reported instead.
        if (dstPptInfo.isSymLink()) {
            result.failures << pptRel;
        } else if (dstPptInfo.isDir()) {
            std::vector<QString> added;
            for (const QString &name : listImageFileNames(srcPpt)) {
                const QString from = joinPath(srcPpt, name);
                const QString to = joinPath(dstPpt, name);
                // A slide of the same name stays even when its bytes differ, and is not a failure,
                // unlike in mergeTreeOver.
                if (QFileInfo(from).isSymLink() || pathExists(to) || QFileInfo(to).isSymLink())
                    continue;
                if (copyWhole(from, to, false))
                    added.push_back(to);
                else
                    result.failures << pptRel + QLatin1Char('/') + name;
            }
            if (!added.empty()) {
                // Set before the list is merged, since the pictures are on disk even if that
                // fails.
                result.changed = true;
                // Slides copied but not listed would not be shown.
                if (!mergePptAlignFile(dstPpt, added))
                    result.failures << pptRel + QLatin1Char('/') + patientLayout::pptAlignFileName();
            }
        } else {
            // With no slide folder yet, the whole tree is taken over, its list file included, so
            // no lists need joining. A plain file in its place is reported as a failure.
            mergeTreeOver(srcPpt, dstPpt, pptRel, result.changed, result.failures);
        }
    }

    const QString recordFile = joinPath(patientDir, recordFileName);
    const QString srcRecord = joinPath(srcPatientDir, recordFileName);
    // An existing record file is never overwritten, and a package without one is no failure.
    if (!pathExists(recordFile) && !QFileInfo(recordFile).isSymLink() && QFileInfo(srcRecord).isFile()
        && !QFileInfo(srcRecord).isSymLink()) {
        if (!copyWhole(srcRecord, recordFile, false))
            result.failures << recordFileName;
    }
    return result;
}

bool mergePatientFolderInto(const QString &patientDir, const QString &recordFileName, const QString &srcPatientDir)
{
    // The failures are dropped here: true means something changed, even if other files could not
    // be written.
    return mergePatientFolderFiles(patientDir, recordFileName, srcPatientDir).changed;
}

bool mergePatientFolder(const CPatientRecord &patient, const QString &srcPatientDir)
{
    // The name becomes part of both paths, so it is checked before either is built.
    if (!isValidPatientName(patient.PatientName))
        return false;
    return mergePatientFolderInto(getPatientDir(patient), patient.PatientName + patientLayout::recordFileSuffix(),
                                  srcPatientDir);
}
