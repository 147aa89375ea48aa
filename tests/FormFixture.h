// Shared by the widget tests: one shown main window, its controls looked up
// by their names in the layout, and the rod pixels read back.
#pragma once

#include "BeadColours.h"
#include "ImageBox.h"
#include "MediaPlayer.h"
#include "PlaceButton.h"
#include "TextLabel.h"
#include "Unit1.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

class FormFixture
{
public:
    // Shows a new window normally (maximized when asked) and waits until it
    // is active, as the user would see it.
    explicit FormFixture(bool maximized = false) : form(std::make_unique<TForm1>())
    {
        if (maximized) {
            form->showMaximized();
        } else {
            // Roomy enough for the whole layout without scroll bars.
            form->resize(800, 600);
            form->show();
        }
        form->activateWindow();
        // A window manager on a machine loaded by the rest of the suite can
        // take longer than Qt's 5 s to map and activate the window.
        ok = QTest::qWaitForWindowActive(form.get(), 30000);
    }

    // The control of that name and class; a test that asks for one the
    // window lacks stops at once, in every build type, rather than going on
    // with a null pointer.
    template <typename T = QWidget> T* Control(const char* name) const
    {
        T* control = form->findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr) {
            qFatal("FormFixture: the window has no %s named %s", T::staticMetaObject.className(),
                   name);
        }
        return control;
    }
    PlaceButton* Button(int n) const
    {
        return Control<PlaceButton>(QByteArray("Button" + QByteArray::number(n)).constData());
    }
    TextLabel* Label(const char* name) const { return Control<TextLabel>(name); }
    FormTimer* Timer(int n) const
    {
        return Control<FormTimer>(QByteArray("Timer" + QByteArray::number(n)).constData());
    }
    ImageBox* Image(int n) const
    {
        return Control<ImageBox>(QByteArray("Image" + QByteArray::number(n)).constData());
    }

    // Colour at logical point (x, y) of a rod image: the surface, or white
    // (the window shows through) when it has none yet.
    static QColor RodPixel(const ImageBox* rod, int x, int y)
    {
        if (!rod->HasSurface()) {
            return Qt::white;
        }
        const QImage& s = rod->Surface();
        const qreal r = s.devicePixelRatio();
        return s.pixelColor(int(x * r), int(y * r));
    }
    // The centre of a control in its window's coordinates: where the tests
    // click, press or touch it.
    static QPoint Centre(const QWidget* control)
    {
        return control->mapTo(control->window(), control->rect().center());
    }

    // Centre of bead slot k (1 at the bottom) of a 497-pixel rod.
    static QPoint SlotCentre(int k) { return {32, 497 - 33 * k + 16}; }

    // How many beads of `colour` a rod shows, stacked from the bottom with
    // white above them, in the fifteen slots that fit on it; -1 when the rod
    // shows anything else.
    static int BeadsShown(const ImageBox* rod, const QColor& colour)
    {
        int beads = 0;
        while (beads < 15 && RodPixel(rod, 32, SlotCentre(beads + 1).y()) == colour) {
            ++beads;
        }
        for (int k = beads + 1; k <= 15; ++k) {
            if (RodPixel(rod, 32, SlotCentre(k).y()) != QColor(Qt::white)) {
                return -1;
            }
        }
        return beads;
    }

    // What the tests read back, each as a short text that a table row can
    // hold.
    // The beads each rod shows in its colour, counted from the bottom, as
    // "H,T,U"; a rod showing anything but a clean stack reads "?".
    QString RodsShown() const
    {
        const std::pair<int, QColor> rods[] = {
            {3, BeadColours::Hundreds}, {2, BeadColours::Tens}, {1, BeadColours::Units}};
        QStringList shown;
        for (const auto& [image, colour] : rods) {
            const int beads = BeadsShown(Image(image), colour);
            shown << (beads < 0 ? QStringLiteral("?") : QString::number(beads));
        }
        return shown.join(QLatin1Char(','));
    }
    // "1" or "0" for each of "u", "da", "h".
    QString EnabledButtons() const
    {
        QString states;
        for (int n = 1; n <= 3; ++n) {
            states += Button(n)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    }
    // The carry pictures showing: "4", "5", "45", "6" or "".
    QString ShownPictures() const
    {
        QString shown;
        for (int n : {4, 5, 6}) {
            if (Image(n)->isVisible()) {
                shown += QString::number(n);
            }
        }
        return shown;
    }
    // The counts as "H,T,U".
    QString Counts() const
    {
        const AbacusState& a = form->Abacus;
        return QStringLiteral("%1,%2,%3").arg(a.HundredsCount).arg(a.TensCount).arg(a.UnitsCount);
    }
    // Whether the carry sound's player has answered every lookup the window
    // asked of it within 10 s: the error boxes it brought have opened by then.
    bool SoundAnswered() const
    {
        const auto* player = Control<MediaPlayer>("suono1");
        return QTest::qWaitFor([player] { return !player->Answering(); }, 10000);
    }
    // What a person sees and a screen reader reads of the abacus, for two
    // moments or two windows to be compared: the number's base and value
    // labels, the level bar's and carry pictures' places, the bead buttons'
    // captions and accessible names, the counts and base, the beads shown
    // and the enabled buttons. A test adds what else its comparison covers.
    QString Seen() const
    {
        QStringList seen;
        seen << Label("Label2")->text() << Label("Label3")->text();
        seen << QStringLiteral("bar at %1, pictures at %2 %3 %4")
                    .arg(Control("Shape1")->y())
                    .arg(Image(4)->y())
                    .arg(Image(5)->y())
                    .arg(Image(6)->y());
        for (int n = 1; n <= 3; ++n) {
            seen << QStringLiteral("'%1' called '%2'")
                        .arg(Button(n)->text(), Button(n)->accessibleName());
        }
        seen << "base " + QString::number(form->Abacus.Base) + ", counts " + Counts();
        seen << "beads shown " + RodsShown() << "enabled " + EnabledButtons();
        return seen.join(QStringLiteral(" | "));
    }
    // The name of the control with the focus, or "window".
    static QString Focus()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("window");
    }

    std::unique_ptr<TForm1> form;
    bool ok = false;
};

// Answers every error box as soon as it is shown (with Return, from inside
// the box's own loop), keeping what each one said.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer() { qApp->installEventFilter(this); }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }
    QStringList texts;
    // Called as each box shows, before it is answered.
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                texts.append(box->text());
                if (onShow) {
                    onShow();
                }
                QMetaObject::invokeMethod(
                    box, [box] { QTest::keyClick(box, Qt::Key_Return); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};
