// What the program sets up before it makes its window: Qt's own texts in
// Italian, the name and the icon the desktop shows it with. The program's
// main() and the benchmark's copy of it both start this way.
#pragma once

class QApplication;

namespace Startup {

void PrepareApplication(QApplication& app);

} // namespace Startup
