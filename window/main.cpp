// Program start: the application object, the one main window, the loop.
#include "Startup.h"
#include "Unit1.h"
#include "ViewSettings.h"
#include "WindowView.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Startup::PrepareApplication(app);
    // Read while the window is being built.
    ViewSettings settings;
    settings.StartReading();
    TForm1 form;
    Form1 = &form;
    form.View().ShowAsLeft(&settings);
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
