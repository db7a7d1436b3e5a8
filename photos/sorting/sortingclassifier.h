// What the sorting run asks of the classification service: the classes of one time point's photographs.
#pragma once

#include "photos/sorting/aligninfo.h"

#include <QByteArray>
#include <QString>

#include <vector>

class sortingClassifier
{
public:
    virtual ~sortingClassifier() = default;

    // Classifies the photographs of items (only file_path is read), in order. 0 with the raw reply (still
    // enciphered with key pair 2); -1 a network error, -2 a time-out, other negatives other failures, each
    // with errorText and an empty reply.
    virtual int predictImages(const std::vector<align_file_info> &items, QByteArray &reply, QString &errorText) = 0;
};
