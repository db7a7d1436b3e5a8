// The photo index "image.zoo" of a time point: reading, writing, entries, numbering of stored photos.
#pragma once

#include "photos/library/imageinfo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// How reading an index ended. Only a missing index may be started afresh by a writer; an index that is
// there but cannot be read or parsed is left untouched.
enum class ZooIndexState { Ok, Missing, Unreadable, Unparsable };

// The "image_zoo" folder of a time point folder, and the index inside a photo folder.
QString zooDirOf(const QString &timePointDir);
QString zooIndexPath(const QString &zooDir);

// True for a library sub-folder that is a time point: digits only once every '-' is removed.
bool isTimePointName(const QString &name);

// Registers image_file_info under the meta-type name "struct image_file_info" (idempotent).
void registerImageFileInfoType();

// Reads the index of zooDir with key pair 1. Unreadable: empty file, read error or a length that is not a
// whole number of cipher blocks. Unparsable: no JSON document after deciphering. A document that is not an
// object gives Ok with an empty object.
ZooIndexState readZooIndex(const QString &zooDir, QJsonObject &index);
// The file's bytes: compact JSON, zero-padded to 16 bytes, enciphered with key pair 1.
QByteArray zooIndexBytes(const QJsonObject &index);
// zooIndexBytes written whole (temporary file, rename).
bool writeZooIndex(const QString &zooDir, const QJsonObject &index);
// The user's notice for Unreadable or Unparsable; nothing for the other states.
void showZooIndexFailure(ZooIndexState state);

// One "img_list" entry for photo stored under bareName.
QJsonObject zooEntry(const QString &bareName, const QString &srcFileName, const QString &srcFileDateTime);

// Removes every entry of list whose "file_name" is bareName: entries left behind by a photo whose number
// is about to be taken again.
void removeZooEntries(QJsonArray &list, const QString &bareName);
// True when the file an entry names stands in zooDir. An entry whose "file_name" is not a bare file name
// (isBareFileName) names nothing.
bool zooEntryHasFile(const QString &zooDir, const QJsonValue &entry);

// readZooIndex; when the index is Missing while zooDir holds pictures, index gets an "img_list" rebuilt from
// those files (source name = the file's name, capture time = its modification time).
ZooIndexState readZooIndexOrFiles(const QString &zooDir, QJsonObject &index);
// The notice for a time point whose pictures are listed without an index, naming the time point folder.
void showZooIndexMissing(const QString &timePointDir);

// Full path "<n>.jpg" in zooDir for the smallest n from first on at which nothing stands; number (when given)
// receives n.
QString nextFreePicturePath(const QString &zooDir, int first = 0, int *number = nullptr);

// Appends the indexed photos of timePointDir in file-name order (ignoring case): file_name is the full path
// of the copy, the source fields come from the first entry naming the file. Files without an entry and
// entries without a file are left out. When the index is missing, unreadable or unparsable, every picture is
// listed from its file (source name = the file's name, capture time = its modification time) and the index is
// left as it is. Shows nothing; returns the index's state (Ok, the index unread, when there is no picture).
ZooIndexState listTimePointPhotos(const QString &timePointDir, std::vector<image_file_info> &out);
// listTimePointPhotos with its notice: the missing one, or the damaged one naming timePointDir.
void readImageLibConfig(const QString &timePointDir, std::vector<image_file_info> &out);
// One notice naming the time point folders whose index is there but cannot be read or parsed, their photos
// listed from their files; nothing for an empty list.
void showZooIndexDamaged(const QStringList &timePointDirs);

// Copies a stored photo byte for byte into zooDir under the next free number and records it there, in place
// of any entry left under that name. A missing index is created (listing the pictures already there); when the index cannot be read, parsed or written the copy is removed again (notice for
// read and parse failures) and the result's file_name is empty. The result carries the source fields.
image_file_info copyPictureToZoo(const QString &zooDir, const image_file_info &photo);

// Deletes the index entries whose "file_name" is the photo's bare name and then the photo file (a missing
// file is no error). The index is written before the file goes. False, file and index left as they were, when
// the index cannot be read, parsed or written, or the file cannot be removed.
bool deleteStoredPicture(const image_file_info &photo);
