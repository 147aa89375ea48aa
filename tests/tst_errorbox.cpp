// How an error inside a handler reaches the user: the message's full stop,
// the application title, and the box itself raised through the dispatch.
#include "ErrorBox.h"
#include "FormFixture.h"

#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <stdexcept>

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageText_data();
    void messageText();
    void applicationTitle_data();
    void applicationTitle();
    void handlerErrorShowsBoxAndProgramGoesOn();
};

void TestErrorBox::messageText_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("plain text gets a full stop") << "File not found"
                                                 << "File not found.";
    QTest::newRow("already a full stop") << "Done."
                                         << "Done.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("exclamation sorts below") << "Oops!"
                                             << "Oops!";
    QTest::newRow("closing parenthesis sorts below") << "Failed (code 2)"
                                                     << "Failed (code 2)";
    QTest::newRow("trailing space sorts below") << "Failed "
                                                << "Failed ";
    QTest::newRow("hyphen sorts below") << "Failed -"
                                        << "Failed -";
    QTest::newRow("slash sorts above") << "Path a/"
                                       << "Path a/.";
    QTest::newRow("digit sorts above") << "Code 2"
                                       << "Code 2.";
    QTest::newRow("question mark sorts above") << "Why?"
                                               << "Why?.";
    QTest::newRow("accented letter") << QString::fromUtf8("Già") << QString::fromUtf8("Già.");
}

void TestErrorBox::messageText()
{
    QFETCH(QString, error);
    QTEST(ErrorBox::MessageText(error), "message");
}

void TestErrorBox::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("plain name") << "/usr/bin/velbo"
                                << "velbo";
    QTest::newRow("first letter kept, rest lowered") << "/opt/VELBO"
                                                     << "Velbo";
    QTest::newRow("cut at the first dot") << "/x/Velbo.Test.bin"
                                          << "Velbo";
    QTest::newRow("no folder") << "Abaco"
                               << "Abaco";
    QTest::newRow("name starting with a dot") << "/tmp/.hidden"
                                              << "";
}

void TestErrorBox::applicationTitle()
{
    QFETCH(QString, path);
    QTEST(ErrorBox::ApplicationTitle(path), "title");
}

void TestErrorBox::handlerErrorShowsBoxAndProgramGoesOn()
{
    FormFixture f;
    QVERIFY(f.ok);

    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
    // Read the box while it is up, then answer it as the user would.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->buttons().size();
        modal = box->isModal();
        QTest::keyClick(box, Qt::Key_Return);
    });
    answer.start(20);

    // The error comes out of a call the handler makes, as the program's own
    // errors do; the steps around it change what the test reads afterwards.
    const std::function<void()> startTimer = [] {
        throw std::runtime_error("Not enough timers available");
    };
    f.form->Dispatch([&] {
        ++f.form->Abacus.UnitsCount;
        startTimer();
        ++f.form->Abacus.TensCount;
    });
    // What came before the error stands; the handler ended at the error.
    QCOMPARE(f.form->Abacus.UnitsCount, 1);
    QCOMPARE(f.form->Abacus.TensCount, 0);
    QCOMPARE(text, QStringLiteral("Not enough timers available."));
    QCOMPARE(title, QStringLiteral("tst_errorbox"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(modal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // The program goes on: the next event is handled normally.
    QTest::keyClick(f.Button(1), Qt::Key_Space);
    QCOMPARE(f.form->Abacus.UnitsCount, 2);
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
