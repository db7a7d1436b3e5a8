// Records of the photo library: one photograph and one time point (a group of photographs of a day).
#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QString>

#include <vector>

class QListWidgetItem;

struct image_file_info
{
    QString src_file_name;       // name the photo had before import
    QString src_file_datetime;   // capture time "yyyy-MM-dd hh:mm:ss"
    QString file_name;           // full path of the photo
    QListWidgetItem *item = nullptr;   // the thumbnail showing it; not owned
};

struct image_time_info
{
    QString lib_dir;             // library folder holding the time point
    QString dir_name;            // the time point's folder name, its date "yyyy-MM-dd" (maybe with a suffix)
    std::vector<image_file_info> file_list;
};

// Stream form of a record (a drag carries item data); item travels as its address.
QDataStream &operator<<(QDataStream &out, const image_file_info &info);
QDataStream &operator>>(QDataStream &in, image_file_info &info);

Q_DECLARE_METATYPE(image_file_info)
