/*
 * Builds the paths of a patient folder's layout from fixed names. The path functions go through
 * one joining helper that answers an empty folder with an empty path, so an unset folder stays
 * empty through nested calls, such as zooIndexFile over zooDir, instead of turning into a relative
 * path.
 */
#include "shell/patientlayout.h"

#include "shell/filehelpers.h"

namespace patientLayout {

QString imageAlignDirName() { return QStringLiteral("image_align"); }
QString imageZooDirName() { return QStringLiteral("image_zoo"); }
QString imageZooFileName() { return QStringLiteral("image.zoo"); }
QString alignFileName() { return QStringLiteral("image.align"); }
QString alignResultDirName() { return QStringLiteral("align_result"); }
QString pptAlignDirName() { return QStringLiteral("ppt_align"); }
QString pptAlignFileName() { return QStringLiteral("ppt.align"); }
QString recordFileSuffix() { return QStringLiteral(".vxpf"); }

namespace {
// Checks dir only: an empty name goes on to joinPath as it is, so callers whose name may be empty
// must test it first.
QString joinUnlessEmpty(const QString &dir, const QString &name)
{
    return dir.isEmpty() ? QString() : joinPath(dir, name);
}
} // namespace

QString imageAlignDir(const QString &patientDir)
{
    return joinUnlessEmpty(patientDir, imageAlignDirName());
}

QString recordFile(const QString &patientDir, const QString &patientName)
{
    // Tested before the suffix is added, because the joined name is never empty afterwards: an
    // empty patientName would name a file ".vxpf".
    if (patientName.isEmpty())
        return QString();
    return joinUnlessEmpty(patientDir, patientName + recordFileSuffix());
}

QString alignResultDir(const QString &imageAlignDir)
{
    return joinUnlessEmpty(imageAlignDir, alignResultDirName());
}

QString pptAlignDir(const QString &imageAlignDir)
{
    return joinUnlessEmpty(imageAlignDir, pptAlignDirName());
}

QString alignResultDayDir(const QString &imageAlignDir, const QString &dayDirName)
{
    // An empty imageAlignDir makes alignResultDir empty, and the outer join passes that on;
    // dayDirName is not tested.
    return joinUnlessEmpty(alignResultDir(imageAlignDir), dayDirName);
}

QString pptAlignFile(const QString &pptDir)
{
    return joinUnlessEmpty(pptDir, pptAlignFileName());
}

QString zooDir(const QString &timePointDir)
{
    return joinUnlessEmpty(timePointDir, imageZooDirName());
}

QString zooIndexFile(const QString &timePointDir)
{
    return joinUnlessEmpty(zooDir(timePointDir), imageZooFileName());
}

QString alignFile(const QString &timePointDir)
{
    return joinUnlessEmpty(timePointDir, alignFileName());
}

QString viewPictureFile(const QString &timePointDir, const QString &viewName)
{
    // viewName is not tested: an empty one gives "_full_align.jpg" in the time point's folder.
    return joinUnlessEmpty(timePointDir, viewName + QStringLiteral("_full_align.jpg"));
}

QString straightenedPhotoFile(const QString &timePointDir, const QString &viewName)
{
    return joinUnlessEmpty(timePointDir, viewName + QStringLiteral("_rot.jpg"));
}

QString headSlideFile(const QString &pptDir, const QString &timePointName)
{
    return joinUnlessEmpty(pptDir, timePointName + QStringLiteral("_head.jpg"));
}

QString toothSlideFile(const QString &pptDir, const QString &timePointName)
{
    return joinUnlessEmpty(pptDir, timePointName + QStringLiteral("_tooth.jpg"));
}

QString editedSlideSuffix()
{
    return QStringLiteral("_edit.jpg");
}

bool isResultDirName(const QString &name)
{
    // Compares whole names: "Align_Result" matches, "align_result2" does not and counts as a time
    // point.
    return name.compare(alignResultDirName(), Qt::CaseInsensitive) == 0
           || name.compare(pptAlignDirName(), Qt::CaseInsensitive) == 0;
}

} // namespace patientLayout
