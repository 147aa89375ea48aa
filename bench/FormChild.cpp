// The benchmark's Velbo child: the program's own window, made and shown as
// window/main.cpp does, with the probe watching it and its number labels.
#include "Probe.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const Probe::Mode mode = Probe::ParseMode(QCoreApplication::arguments());
    TForm1 form;
    Form1 = &form;
    Probe::Watch(&form, mode,
                 {form.findChild<QWidget*>(QStringLiteral("tri")),
                  form.findChild<QWidget*>(QStringLiteral("Label4"))});
    form.showMaximized();
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
