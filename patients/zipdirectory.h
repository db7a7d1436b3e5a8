// A check of a zip file's central directory before the zip library walks it.
#pragma once

class QString;

// True when the last end-of-central-directory record of the file at path points at a central directory that
// lies before it and whose entries, with their names, extra fields and comments, fit inside it. minizip reads
// entries whose lengths run past the end of the file a few bytes at a time, which takes seconds for a
// two-kilobyte file. Zip64 archives (the record's fields at their maximum) are left to the zip library.
bool zipDirectoryFits(const QString &path);
