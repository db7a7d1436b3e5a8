// One slide of the full-screen viewer: its picture, its drawing copy and whether strokes wait to be saved.
#pragma once

#include <QString>

struct ppt_slide_edit
{
    QString imagePath;       // the slide picture, as received
    QString editPath;        // its drawing copy (editedCopyPath)
    bool modified = false;   // strokes drawn since the slide was shown, erased or saved
    bool copyWritten = false;  // the copy holds the newest drawing (written here, or before and not older than
                               // the slide); the slide is shown from it
};
