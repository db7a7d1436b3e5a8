// The server's classification reply: accepting it, parsing it into a sorting group, and turning the
// photographs it reports rotated.
#pragma once

#include "photos/sorting/aligninfo.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The reply text deciphered with key pair 2 and cut at its first zero byte; false (text empty) for an empty
// reply, one that is no whole number of blocks, or one that is no JSON object with a "res_list" array.
// Only an accepted reply may be stored: anything else counts as a failed request.
bool acceptPredictReply(const QByteArray &cipher, QByteArray &text);

// How many numbers of "pt" the straightening of a class reads (0 for a class it does not straighten).
int requiredPointCount(const QString &className);

// Parses the reply into group->file_list. An entry counts only when its "image_name" is the bare file name of
// a photograph sent in requests; its path is then timePointDir/image_zoo/<name>. An entry whose "pt" is no
// array of numbers long enough for its class keeps no points and no class, so it stays out of the cells.
// False for text that is no JSON document.
bool parsePredictReply(const QByteArray &replyJson, const std::vector<align_file_info> &requests,
                       const QString &timePointDir, align_group_info *group);

// Turns every photograph with a non-zero "rotate" by 360 - rotate degrees and replaces its file (temporary
// file, then rename); appends each rewritten path to changed. A photograph that cannot be read or written
// stays as it was.
void rotatePredictedPhotos(align_group_info *group, std::vector<QString> &changed);
