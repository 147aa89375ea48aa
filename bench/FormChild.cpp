// The benchmark's Velbo child: the program's own start (window/main.cpp),
// with the probe watching the window and its number labels.
#include "Probe.h"
#include "Startup.h"
#include "Unit1.h"
#include "ViewSettings.h"
#include "WindowView.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Startup::PrepareApplication(app);
    const Probe::Mode mode = Probe::ParseMode(QCoreApplication::arguments());
    ViewSettings settings;
    settings.StartReading();
    TForm1 form;
    Form1 = &form;
    Probe::Watch(&form, mode,
                 {form.findChild<QWidget*>(QStringLiteral("tri")),
                  form.findChild<QWidget*>(QStringLiteral("Label4"))});
    form.View().ShowAsLeft(&settings);
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
