// Program start: the application object, the one main window, the loop.
#include "Startup.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Startup::PrepareApplication(app);
    TForm1 form;
    Form1 = &form;
    form.showMaximized();
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
