// The slide list file "ppt.align" of a patient's "ppt_align" folder: merging newly copied slides into it.
#pragma once

#include <QString>

#include <vector>

// Creates pptDir when it is missing (false when that fails). Without a "ppt.align" the list is written from
// files; otherwise every saved name whose picture still exists in pptDir and that files lacks is merged into
// files (after its saved predecessor when that is in files, at the front when it was saved first, else at the
// end) and the list is rewritten from files. files may hold paths or names; on return it holds the file
// names of the written list, in order. False when the list cannot be written.
bool mergePptAlignFile(const QString &pptDir, std::vector<QString> &files);
