// Qt 5.15's JSON parser leaks the container of a value that a duplicate key replaces when that value is an
// array or an object ({"a":[1],"a":[2]}: about 100 bytes a parse; a program of Qt alone shows it). Qt is
// built without frame pointers, so LeakSanitizer's fast stacks end inside Qt and a suppression file cannot
// name the parser without whole stacks on every allocation, which slows the fuzzers a hundredfold. Instead
// the fuzz programs take QJsonDocument::fromJson in front of Qt's and leave out of the leak check only what
// is allocated while Qt's parser runs.
#include <QJsonDocument>

#include <sanitizer/lsan_interface.h>

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

QJsonDocument QJsonDocument::fromJson(const QByteArray &json, QJsonParseError *error)
{
    using Parse = QJsonDocument (*)(const QByteArray &, QJsonParseError *);
    static const Parse qtParse = [] {
        void *symbol = dlsym(RTLD_NEXT, "_ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError");
        if (!symbol) {
            std::fprintf(stderr, "fuzz: Qt's QJsonDocument::fromJson not found\n");
            std::abort();
        }
        return reinterpret_cast<Parse>(symbol);
    }();
    __lsan::ScopedDisabler notChecked;
    return qtParse(json, error);
}
