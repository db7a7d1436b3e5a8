// Test stand-in for message boxes and file dialogs: records what would be shown and answers from a queue.
#pragma once

#include "shell/widgets/uiprompter.h"

#include <QMessageBox>
#include <QStringList>

#include <deque>
#include <functional>

// Installs itself as the prompter for its lifetime. Keep one alive at a time: the destructor
// clears the instance whichever prompter is set.
class RecordingPrompter : public UiPrompter
{
public:
    RecordingPrompter() { UiPrompter::setInstance(this); }
    ~RecordingPrompter() override { UiPrompter::setInstance(nullptr); }

    struct Box
    {
        int kind;
        QString text;
    };

    int messageBox(QWidget *, int kind, const QString &text) override
    {
        ShowingScope scope;
        // Recorded before onBox runs, so the callback finds its own box at the back of boxes.
        boxes.push_back({kind, text});
        if (onBox)
            onBox();
        // Only questions use up answers. With answers {false}, a notice returns Yes and leaves the
        // queue alone, the next question gets No, and the one after that gets defaultAnswer.
        if (kind == Question && !answers.empty()) {
            const bool yes = answers.front();
            answers.pop_front();
            return yes ? QMessageBox::Yes : QMessageBox::No;
        }
        return kind == Question ? (defaultAnswer ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Yes;
    }
    QString existingDirectory(QWidget *, const QString &caption, const QString &, bool) override
    {
        captions << caption;
        return takePath();
    }
    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        return takePath();
    }
    QStringList openFileNames(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        const QString p = takePath();
        // One queued entry stands for a whole selection, its paths separated by line breaks:
        // "a\nb" gives two files. Cancel is handled apart because splitting an empty string would
        // give a list with one empty name.
        return p.isEmpty() ? QStringList() : p.split(QLatin1Char('\n'));
    }
    QString saveFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        captions << caption;
        return takePath();
    }
    // The unnamed numbers are ignored, so a queued value is handed out without a range check. On
    // cancel, result keeps what the caller put there.
    bool integerInput(QWidget *, const QString &title, const QString &, int, int, int, int, int &result) override
    {
        captions << title;
        // Runs before the empty check, so the callback can still queue the value for this very
        // input.
        if (beforeInteger)
            beforeInteger();
        if (integers.empty())
            return false;
        result = integers.front();
        integers.pop_front();
        return true;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Box &b : boxes)
            out << b.text;
        return out;
    }
    // Forgets only what was recorded; queued answers, paths and integers, and the callbacks, stay
    // for later prompts.
    void clear() { boxes.clear(); captions.clear(); }

    std::deque<Box> boxes;
    std::deque<bool> answers;          // for questions, front first
    bool defaultAnswer = true;
    std::deque<QString> paths;         // for file dialogs; empty string = cancel
    std::deque<int> integers;          // for integer input; empty queue = cancel
    QStringList captions;
    std::function<void()> onBox;       // runs while a box is "open"
    std::function<void()> beforeInteger;  // runs when an integer input opens, before the queue is read

private:
    // The file and folder dialogs share this one queue, so paths must be queued in the order the
    // dialogs open. An empty queue acts as cancel.
    QString takePath()
    {
        if (paths.empty())
            return QString();
        const QString p = paths.front();
        paths.pop_front();
        return p;
    }
};
