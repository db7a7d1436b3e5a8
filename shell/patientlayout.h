// The names of a patient folder's layout, spelled once: the record file, "image_align" with its time points
// ("image_zoo" with "image.zoo", and "image.align", and the pictures of its views), "align_result" and
// "ppt_align" with the slide images and "ppt.align".
// Every function only joins names; none touches the disk or creates a folder.
#pragma once

#include <QString>

namespace patientLayout {

QString imageAlignDirName();    // "image_align"
QString imageZooDirName();      // "image_zoo"
QString imageZooFileName();     // "image.zoo"
QString alignFileName();        // "image.align"
QString alignResultDirName();   // "align_result"
QString pptAlignDirName();      // "ppt_align"
QString pptAlignFileName();     // "ppt.align"
QString recordFileSuffix();     // ".vxpf"

// patientDir + "image_align"; empty for an empty patientDir.
QString imageAlignDir(const QString &patientDir);
// patientDir + patientName + ".vxpf"; empty for an empty folder or name.
QString recordFile(const QString &patientDir, const QString &patientName);
// imageAlignDir + "align_result" / "ppt_align"; empty for an empty imageAlignDir.
QString alignResultDir(const QString &imageAlignDir);
QString pptAlignDir(const QString &imageAlignDir);
// imageAlignDir + "align_result" + the time point's folder name.
QString alignResultDayDir(const QString &imageAlignDir, const QString &dayDirName);
// pptDir + "ppt.align".
QString pptAlignFile(const QString &pptDir);
// A time point folder's "image_zoo", its "image.zoo", and its "image.align".
QString zooDir(const QString &timePointDir);
QString zooIndexFile(const QString &timePointDir);
QString alignFile(const QString &timePointDir);
// The pictures of a time point's view viewName: its composed view (viewName + "_full_align.jpg") and its
// straightened photograph (viewName + "_rot.jpg"), in the time point's folder.
QString viewPictureFile(const QString &timePointDir, const QString &viewName);
QString straightenedPhotoFile(const QString &timePointDir, const QString &viewName);
// The slide images of a time point in pptDir: its name + "_head.jpg" and + "_tooth.jpg".
QString headSlideFile(const QString &pptDir, const QString &timePointName);
QString toothSlideFile(const QString &pptDir, const QString &timePointName);
// The ending of a slide's drawing copy beside it: "_edit.jpg".
QString editedSlideSuffix();
// True for the sub-folders of "image_align" that are not time points ("align_result", "ppt_align"; any case).
bool isResultDirName(const QString &name);

} // namespace patientLayout
