// Velbo's window as the program starts it (carry_then_close), in a process
// of its own on the offscreen platform, started from `folder`; everything it
// says on standard output (with `errorsToo`, standard error as well) is kept
// in `said`. The program path comes from VELBO_CARRY_THEN_CLOSE.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

class WindowProcess
{
public:
    WindowProcess(const QString& folder, QProcessEnvironment environment, bool errorsToo = false)
    {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(folder);
        child.setProcessChannelMode(errorsToo ? QProcess::MergedChannels
                                              : QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(VELBO_CARRY_THEN_CLOSE), {});
    }

    // Whether it said `line` before it ended or the time ran out.
    bool WaitFor(const QByteArray& line, int timeoutMs = 30000)
    {
        return WaitUntil([&] { return said.contains(line); }, timeoutMs);
    }
    // One carry, with real clicks; whether it carried.
    bool Carry() { return Ask("carry", "carried"); }
    // The same carry's press of "u", held; whether it is held and has not
    // carried yet.
    bool Press() { return Ask("press", "pressed"); }
    // Its release, which carries; whether it carried.
    bool Release() { return Ask("release", "carried"); }

    QProcess child;
    QByteArray said;

private:
    bool Ask(const QByteArray& command, const QByteArray& answer)
    {
        const qsizetype before = said.count(answer + '\n');
        child.write(command + '\n');
        return WaitUntil([&] { return said.count(answer + '\n') > before; }, 10000);
    }
    template <typename Done> bool WaitUntil(Done done, int timeoutMs)
    {
        return QTest::qWaitFor(
                   [&] {
                       said += child.readAllStandardOutput();
                       return done() || child.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               done();
    }
};
