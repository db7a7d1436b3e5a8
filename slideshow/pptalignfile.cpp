#include "slideshow/pptalignfile.h"

#include "shell/filecipher.h"
#include "shell/filehelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

int indexOf(const std::vector<QString> &names, const QString &name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

} // namespace

bool mergePptAlignFile(const QString &pptDir, std::vector<QString> &files)
{
    if (!makePath(pptDir))
        return false;

    std::vector<QString> names;
    names.reserve(files.size());
    for (const QString &file : files) {
        const QString name = fileNameOf(file);
        if (!name.isEmpty() && indexOf(names, name) < 0)
            names.push_back(name);
    }

    const QString listFile = joinPath(pptDir, QStringLiteral("ppt.align"));
    QJsonDocument saved;
    if (pathExists(listFile) && readEncryptedJson(listFile, saved) && saved.isObject()) {
        const QJsonArray list = saved.object().value(QStringLiteral("img_list")).toArray();
        QString previous;
        for (int i = 0; i < list.size(); ++i) {
            const QString name = list.at(i).toObject().value(QStringLiteral("file_name")).toString();
            if (name.isEmpty() || name != fileNameOf(name))
                continue;
            if (indexOf(names, name) < 0 && pathExists(joinPath(pptDir, name))) {
                const int before = previous.isEmpty() ? -1 : indexOf(names, previous);
                if (i == 0)
                    names.insert(names.begin(), name);
                else if (before >= 0)
                    names.insert(names.begin() + before + 1, name);
                else
                    names.push_back(name);
            }
            previous = name;
        }
    }

    QJsonArray list;
    for (const QString &name : names)
        list.append(QJsonObject {{QStringLiteral("file_name"), name}});
    const QJsonObject root {{QStringLiteral("version"), 1}, {QStringLiteral("img_list"), list}};
    files = names;
    return writeEncryptedJson(listFile, QJsonDocument(root), true);
}
