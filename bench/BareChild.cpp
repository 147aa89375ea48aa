// The benchmark's baseline child: a bare QWidget, shown maximized as Velbo's
// window is. For the idle runs it holds one label that a 200 ms timer
// rewrites the naive way, calling setText at every tick: with the text it
// already has ("same") or with a new one ("changing"). It links Qt Widgets
// only, so the comparison includes what Velbo loads beyond them.
#include "Probe.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const Probe::Mode mode = Probe::ParseMode(QCoreApplication::arguments());
    QWidget window;
    QList<QWidget*> watched;
    QTimer refresh;
    if (mode.idle) {
        const bool changing = mode.extra.value(0) == QLatin1String("changing");
        auto* label = new QLabel(QStringLiteral("0"), &window);
        label->setObjectName(QStringLiteral("label"));
        label->move(20, 20);
        watched << label;
        QObject::connect(&refresh, &QTimer::timeout, label, [label, changing, n = 0]() mutable {
            label->setText(QString::number(changing ? ++n : 0));
        });
        refresh.start(200);
    }
    Probe::Watch(&window, mode, watched);
    window.showMaximized();
    return app.exec();
}
