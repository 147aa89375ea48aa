// The first-frame benchmark's baselines (first-frame.sh): a bare QWidget,
// shown maximized as Velbo's window is, with nothing of a benchmark in it.
//
//   velbo_bench_plain               the bare window
//   velbo_bench_plain label         with one label, the least any window
//                                   that draws text pays (fonts, shaping)
//   velbo_bench_plain label timer   and a 200 ms timer that sets the label's
//                                   text to the one it has, for idle CPU
#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QWidget window;
    QTimer refresh;
    if (arguments.contains(QLatin1String("label"))) {
        auto* label = new QLabel(QStringLiteral("Numero in base 10"), &window);
        label->move(20, 20);
        if (arguments.contains(QLatin1String("timer"))) {
            QObject::connect(&refresh, &QTimer::timeout, label,
                             [label] { label->setText(QStringLiteral("Numero in base 10")); });
            refresh.start(200);
        }
    }
    window.showMaximized();
    return app.exec();
}
