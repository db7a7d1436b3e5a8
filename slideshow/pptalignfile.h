// The slide list file "ppt.align" of a slides folder: reading, writing and merging the slide order.
//
// In memory a slide list is a vector of full picture paths in slide order; the file stores only their file
// names, enciphered as a compact JSON object {"img_list":[{"file_name":...},...],"version":1} (key pair 1,
// zero-padded to a multiple of 16). Other members of the root object are kept by writePptAlignFile and
// mergePptAlignFile. Names read from the file are outside input: only plain names of regular files directly
// in the folder are taken.
#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

// Path of "ppt.align" in pptDir.
QString pptAlignFilePath(const QString &pptDir);

// True when path is a regular file (not a link) directly inside pptDir whose name is a plain file name.
bool isSlideOfFolder(const QString &pptDir, const QString &path);

// Deciphers and parses "ppt.align" of pptDir. False when it cannot be read, is empty or holds no JSON
// document; an array root gives an empty object.
bool decodePptAlignFile(const QString &pptDir, QJsonObject &root);

// The full paths of the "img_list" names of root that are slides of pptDir (isSlideOfFolder), in stored
// order, duplicates kept.
std::vector<QString> pptAlignEntries(const QString &pptDir, const QJsonObject &root);

// The stored slide list of pptDir; empty when the folder or the file is missing or cannot be decoded.
std::vector<QString> readPptAlignList(const QString &pptDir);

// What a check of pptDir's "ppt.align" found.
enum class pptAlignState
{
    Ok,          // it decodes: entries are its slides
    Missing,     // there is none
    Unreadable,  // it cannot be opened or read
    Empty,       // it holds no byte
    Damaged,     // it deciphers to no JSON document: entries are the slides still named in its text
};

// Reads pptDir's "ppt.align" as readPptAlignList does and says what it found. A damaged file keeps what can be
// kept: every "file_name" that still reads from its deciphered text names a slide, in stored order (a block
// of a cipher chain damaged garbles only its own text and the next block's).
pptAlignState readPptAlignListChecked(const QString &pptDir, std::vector<QString> &entries);

// Every picture file of pptDir ("*.png", "*.jpg", "*.jpeg", "*.bmp", by name ignoring case) as full paths.
std::vector<QString> listSlidePictures(const QString &pptDir);

// Sets "version" 1 and "img_list" from the file names of files in root and writes it over "ppt.align"
// (whole-file replacement). The result of the write.
bool encodePptAlignFile(const QString &pptDir, QJsonObject root, const std::vector<QString> &files);

// Replaces the list of pptDir's file by files, keeping the other members of an existing file. False when
// pptDir is missing, when an existing file cannot be decoded (it stays as it was) or the write fails.
bool writePptAlignFile(const QString &pptDir, const std::vector<QString> &files);

// Merges the stored list into files (full paths, changed in place): each stored slide that files lacks is
// inserted at its stored index (at the end when files is shorter), so slides the caller does not mention
// keep their places. Creates pptDir when missing; without a file, files is written as it is. False (nothing
// written, files unchanged) when pptDir cannot be made or the file cannot be decoded; else the write result.
bool mergePptAlignFile(const QString &pptDir, std::vector<QString> &files);
