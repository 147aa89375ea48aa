// Program start: the application object, the one main window, the loop.
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.showMaximized();
    const int status = app.exec();
    Form1 = nullptr;
    return status;
}
