// Runs the scripts of the tests that drive the shown window as a person
// does: space-separated actions, "N*action" repeating one, until the first
// failure. Each test names its own actions in Do(); waiting for the timers
// and the undo key are the same for all.
#pragma once

#include "FormFixture.h"

#include <QSignalSpy>
#include <QWindow>

class ScriptRunner
{
public:
    explicit ScriptRunner(const FormFixture& f) : f_(f), window_(f.form->windowHandle()) {}
    virtual ~ScriptRunner() = default;

    // A place on a control, in the window's coordinates.
    QPoint At(const QWidget* w, QPoint local) const { return w->mapTo(f_.form.get(), local); }
    QPoint At(const QWidget* w) const { return FormFixture::Centre(w); }

    void Run(const QString& script)
    {
        for (const QString& action : Actions(script)) {
            if (QTest::currentTestFailed())
                return;
            if (!Common(action))
                Do(action);
        }
    }

    // A script's actions one by one, each repeat spelled out.
    static QStringList Actions(const QString& script)
    {
        QStringList actions;
        for (const QString& token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            int times = 1;
            QString action = token;
            if (const int star = token.indexOf(QLatin1Char('*')); star > 0) {
                times = token.left(star).toInt();
                action = token.mid(star + 1);
            }
            for (int i = 0; i < times; ++i)
                actions << action;
        }
        return actions;
    }

protected:
    virtual void Do(const QString& action) = 0;

    const FormFixture& f_;
    QWindow* window_;

private:
    // "tick": the next refresh; "release": the running carry release's
    // tick; "undo": Ctrl+Z. False for any other action.
    bool Common(const QString& action)
    {
        if (action == QLatin1String("tick")) {
            NextTick(f_.Timer(1));
        } else if (action == QLatin1String("release")) {
            NextRelease();
        } else if (action == QLatin1String("undo")) {
            QTest::keyClick(window_, Qt::Key_Z, Qt::ControlModifier);
        } else {
            return false;
        }
        return true;
    }
    void NextRelease()
    {
        QVERIFY(f_.Timer(2)->IsRunning());
        NextTick(f_.Timer(2));
    }
    static void NextTick(FormTimer* timer)
    {
        QVERIFY(QSignalSpy(timer, &FormTimer::tick).wait(2000));
    }
};
